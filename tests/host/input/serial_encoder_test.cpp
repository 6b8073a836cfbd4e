// The serial pedal sources over a pseudo-terminal pair: the test holds the master side
// as the device would, the encoder opens the slave by its path.
#include "host/input/encoder.h"
#include "host/input/serial_port.h"
#include "tests/support/start_settings.h"

#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Waits (at most a second) until fd has something to read or has hung up.
bool wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 1000) > 0;
}

std::vector<uint8_t> read_all(int fd) {
    std::vector<uint8_t> bytes;
    uint8_t chunk[256];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 100) > 0) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

class SerialEncoder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0) << strerror(errno);
        encoder_config = start_encoder_config;
        encoder_setting_apply("enc_source", "serial");
        encoder_setting_apply("enc_serial", path);
        encoder_init(true);
    }
    void TearDown() override {
        serial_close(&encoder.port);
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void device_sends(const std::string& text) {
        ASSERT_EQ(write(master, text.data(), text.size()), ssize_t(text.size()));
        ASSERT_TRUE(wait_readable(encoder.port.fd));
    }
    // The device drops out: reads of its port fail (a descriptor open only for writing
    // stands in for it), so the poll at `now` closes the port.
    void device_drops_out(uint32_t now) {
        int device = encoder.port.fd;
        encoder.port.fd = open("/dev/null", O_WRONLY);
        ASSERT_GE(encoder.port.fd, 0);
        encoder_poll_serial(now);
        close(device);
        ASSERT_FALSE(encoder.port.open);
    }
    int master = -1, slave = -1;
    char path[128];
};

TEST_F(SerialEncoder, RpmLinesGiveTheCadence) {
    encoder_setting_apply("enc_serial_proto", "rpm");
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    ASSERT_TRUE(encoder.port.open);
    device_sends("60\r\n");
    encoder_poll_serial(1010);
    device_sends("60\n");
    encoder_poll_serial(1110);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [ENC] external pedal: serial / rpm, 96 counts/rev, 100 rpm = full\n"
              "  [ENC] serial " + std::string(path) + " open, 115200 baud, rpm\n"
              "  [ENC] first RPM line received\n");
    EXPECT_EQ(cadence_rpm(&encoder.cadence, 1200), 60.0);
    EXPECT_EQ(cadence_to_level(cadence_rpm(&encoder.cadence, 1200), encoder_config.full_rpm), 76);
    EXPECT_EQ(cadence_rpm(&encoder.cadence, 1110 + 1501), 0.0);  // the device went quiet
}

TEST_F(SerialEncoder, TicksLinesAreARunningTotal) {
    encoder_setting_apply("enc_serial_proto", "ticks");
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    const struct {
        const char* line;
        int64_t net;
    } lines[] = {
        {"  12\n", 0},     // the first total only sets the reference
        {"20\n", 8},
        {"12x\n", 8},      // not a number line
        {"200020\n", 8},   // a jump past 100000: a new reference, no count
        {"200021\n", 9},
        {"200019\n", 7},
        {"300019\n", 100007},  // a step of 100000 either way still counts
        {"200019\n", 7},
        {"300020\n", 7},       // 100001 either way is a new reference
        {"200019\n", 7},
        {"200020\n", 8},
    };
    uint32_t t = 1000;
    for (const auto& l : lines) {
        device_sends(l.line);
        encoder_poll_serial(t += 20);
        EXPECT_EQ(encoder.net_count, l.net) << l.line;
    }
    testing::internal::GetCapturedStdout();
}

TEST_F(SerialEncoder, BikeIsPolledEveryHundredMilliseconds) {
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);  // opens at 19200 and polls at once
    EXPECT_EQ(read_all(master), (std::vector<uint8_t>{0xF5, 0x41, 0x36, 0xF6}));
    encoder_poll_serial(1050);
    encoder_poll_serial(1099);
    EXPECT_TRUE(read_all(master).empty());
    encoder_poll_serial(1100);
    EXPECT_EQ(read_all(master), (std::vector<uint8_t>{0xF5, 0x41, 0x36, 0xF6}));

    const uint8_t reply[] = {0xF1, 0x41, 0x03, 0x30, 0x36, 0x30, 0xCB, 0xF6};
    device_sends(std::string(reinterpret_cast<const char*>(reply), sizeof reply));
    encoder_poll_serial(1150);
    EXPECT_EQ(cadence_rpm(&encoder.cadence, 1150), 60.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  [ENC] external pedal: serial / peloton, 96 counts/rev, 100 rpm = full\n"
              "  [ENC] serial " + std::string(path) + " open, 19200 baud, peloton\n"
              "  [ENC] first cadence reply from the bike\n");

    // A poll that cannot be written drops the port even while reads stay quiet: the
    // device's descriptor swapped for one open for reading only.
    int device = encoder.port.fd;
    encoder.port.fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(encoder.port.fd, 0);
    testing::internal::CaptureStderr();
    encoder_poll_serial(1200);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "  [ENC] serial " + std::string(path) + " lost, retrying\n");
    EXPECT_FALSE(encoder.port.open);
    EXPECT_EQ(encoder.next_open_ms, 2200u);
    close(device);

    // Listening only: no polls go out.
    serial_close(&encoder.port);
    encoder_setting_apply("enc_serial_proto", "peloton_sniff");
    testing::internal::CaptureStdout();
    encoder_poll_serial(5000);
    encoder_poll_serial(5200);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(encoder.port.open);
    EXPECT_TRUE(read_all(master).empty());
}

// The first poll goes out as the port opens, even at the clock's first millisecond.
TEST_F(SerialEncoder, TheFirstPollGoesOutAsThePortOpens) {
    testing::internal::CaptureStdout();
    encoder_poll_serial(0);
    const std::vector<uint8_t> first = read_all(master);
    encoder_poll_serial(99);
    const std::vector<uint8_t> early = read_all(master);
    encoder_poll_serial(100);
    const std::vector<uint8_t> second = read_all(master);
    testing::internal::GetCapturedStdout();
    const std::vector<uint8_t> poll = {0xF5, 0x41, 0x36, 0xF6};
    EXPECT_EQ(first, poll);
    EXPECT_TRUE(early.empty());
    EXPECT_EQ(second, poll);
}

// A port opened again after a loss starts afresh: a line or a reply the loss cut off is
// dropped, and the first running total after it is a new reference.
TEST_F(SerialEncoder, AReopenedPortStartsAfresh) {
    const struct {
        const char* proto;
        std::string before, after;
        int64_t net;
        double rpm;  // the cadence a line or reply gives (0: the counts' own, not looked at)
    } cases[] = {
        {"ticks", "12\n20\n", "5000\n5003\n", 11, 0},
        {"rpm", "9", "60\n", 0, 60},
        {"peloton_sniff", "\xF1\x41", std::string("\xF1\x41\x03\x30\x36\x30\xCB\xF6", 8), 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proto);
        serial_close(&encoder.port);
        encoder_config = start_encoder_config;
        encoder_setting_apply("enc_source", "serial");
        encoder_setting_apply("enc_serial", path);
        encoder_setting_apply("enc_serial_proto", c.proto);
        encoder_init(true);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        encoder_poll_serial(1000);
        device_sends(c.before);
        encoder_poll_serial(1020);
        device_drops_out(1040);
        encoder_poll_serial(2040);  // open again
        const bool reopened = encoder.port.open;
        if (reopened) {
            device_sends(c.after);
            encoder_poll_serial(2060);
        }
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(reopened);
        EXPECT_EQ(encoder.net_count, c.net);
        if (c.rpm > 0) {
            EXPECT_EQ(cadence_rpm(&encoder.cadence, 2060), c.rpm);
        }
    }
}

// A failing open says why once however often it is retried; after an open, the next
// failure is said again.
TEST_F(SerialEncoder, AFailureAfterAnOpenIsSaidAgain) {
    encoder_setting_apply("enc_serial_proto", "rpm");
    const std::string device = path;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    encoder_setting_apply("enc_serial", "/no/such/tty");
    encoder_poll_serial(1000);
    encoder_poll_serial(3000);
    encoder_setting_apply("enc_serial", device.c_str());
    encoder_poll_serial(5000);
    const bool opened = encoder.port.open;
    if (opened) device_drops_out(5020);
    encoder_setting_apply("enc_serial", "/no/such/tty");
    encoder_poll_serial(6020);
    encoder_poll_serial(8020);
    const std::string said = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened);
    const std::string failed = "  [ENC] cannot open /no/such/tty: No such file or directory (will keep retrying)\n";
    EXPECT_EQ(said, failed + "  [ENC] serial " + device + " lost, retrying\n" + failed);
}

// --enctest's raw dump shows each byte, then each reply with what its value means: a
// cadence in rpm, a power in tenths of a watt, any other type bare.
TEST_F(SerialEncoder, TheRawDumpSaysWhatEachReplyMeans) {
    encoder_setting_apply("enc_serial_proto", "peloton_sniff");
    encoder.raw_dump = true;
    const uint8_t replies[] = {0xF1, 0x41, 0x03, 0x30, 0x36, 0x30, 0xCB, 0xF6,  // cadence 60
                               0xF1, 0x44, 0x01, 0x35, 0x6B, 0xF6,              // power 5
                               0xF1, 0x42, 0x01, 0x35, 0x69, 0xF6};             // type 0x42, 5
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    device_sends(std::string(reinterpret_cast<const char*>(replies), sizeof replies));
    encoder_poll_serial(1020);
    const std::string shown = testing::internal::GetCapturedStdout();
    const std::string dump = "F1 41 03 30 36 30 CB F6 \n  [PELOTON] type 41 = 60 rpm\n"
                             "  [ENC] first cadence reply from the bike\n"
                             "F1 44 01 35 6B F6 \n  [PELOTON] type 44 = 5 (watts x10)\n"
                             "F1 42 01 35 69 F6 \n  [PELOTON] type 42 = 5\n";
    EXPECT_NE(shown.find(dump), std::string::npos) << shown;
}

// A poll reads on past a full chunk: everything waiting is taken at once.
TEST_F(SerialEncoder, OnePollTakesEverythingWaiting) {
    encoder_setting_apply("enc_serial_proto", "rpm");
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    ASSERT_TRUE(encoder.port.open);
    int rpm = 50;
    uint32_t t = 1000;
    for (size_t waiting : {255, 256, 257, 600}) {
        std::string line = std::to_string(++rpm) + "\n";
        device_sends(std::string(waiting - line.size(), '\n') + line);
        // The terminal hands the bytes on in pieces: wait until all of them are there.
        int ready = 0;
        for (int k = 0; k < 100 && ready < int(waiting); k++) {
            ASSERT_EQ(ioctl(encoder.port.fd, FIONREAD, &ready), 0) << strerror(errno);
            if (ready < int(waiting)) usleep(1000);
        }
        ASSERT_EQ(ready, int(waiting));
        encoder_poll_serial(t += 20);
        EXPECT_EQ(cadence_rpm(&encoder.cadence, t), rpm) << waiting << " bytes waiting";
    }
    testing::internal::GetCapturedStdout();
}

// Output that cannot go out yet (the device reads nothing) is no loss: the port stays.
TEST_F(SerialEncoder, APollThatMustWaitKeepsThePort) {
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(encoder.port.open);
    // Filled in blocks, then byte by byte until no byte has gone for 20 ms: the terminal
    // moves bytes on behind the writes.
    const std::vector<uint8_t> block(4096, 0);
    for (size_t size : {block.size(), size_t(1)}) {
        int quiet = 0;
        for (int k = 0; k < 200000 && quiet < 20; k++) {
            int n = serial_write(&encoder.port, block.data(), size);
            ASSERT_GE(n, 0);
            quiet = n > 0 ? 0 : quiet + 1;
            if (n == 0) usleep(1000);
        }
        ASSERT_EQ(quiet, 20) << "the line's buffer filled";
    }
    testing::internal::CaptureStderr();
    encoder_poll_serial(1100);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(encoder.port.open);
}

TEST_F(SerialEncoder, ALostDeviceIsRetriedWithoutBlocking) {
    encoder_setting_apply("enc_serial_proto", "rpm");
    testing::internal::CaptureStdout();
    encoder_poll_serial(1000);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(encoder.port.open);
    EXPECT_TRUE(fcntl(encoder.port.fd, F_GETFL) & O_NONBLOCK);
    encoder_poll_serial(1020);  // nothing waiting: returns at once, still open
    EXPECT_TRUE(encoder.port.open);

    close(master);
    master = -1;
    close(slave);
    slave = -1;
    ASSERT_TRUE(wait_readable(encoder.port.fd));
    testing::internal::CaptureStderr();
    encoder_poll_serial(2000);
    EXPECT_FALSE(encoder.port.open);
    EXPECT_EQ(encoder.next_open_ms, 3000u);
    encoder_poll_serial(2999);
    EXPECT_EQ(encoder.next_open_ms, 3000u);  // not yet
    encoder_poll_serial(3000);
    EXPECT_EQ(encoder.next_open_ms, 5000u);  // tried, failed: every 2 s from now on
    encoder_poll_serial(5000);
    EXPECT_EQ(encoder.next_open_ms, 7000u);
    std::string err = testing::internal::GetCapturedStderr();
    std::string lost = "  [ENC] serial " + std::string(path) + " lost, retrying\n";
    ASSERT_EQ(err.compare(0, lost.size(), lost), 0) << err;
    std::string rest = err.substr(lost.size());
    EXPECT_EQ(rest.find("  [ENC] cannot open " + std::string(path)), 0u) << rest;
    EXPECT_NE(rest.find("(will keep retrying)\n"), std::string::npos) << rest;
    EXPECT_EQ(rest.find("[ENC]", 5), std::string::npos) << "said once: " << rest;
}

TEST(SerialPort, OpenFailuresSayWhy) {
    serial_port port;
    memset(&port, 1, sizeof port);  // whatever the memory held before (open reads as true)
    serial_init(&port);
    EXPECT_EQ(port.fd, -1);
    EXPECT_FALSE(port.open);
    EXPECT_STREQ(port.error, "");
    const struct {
        const char* path;
        int baud;
        const char* error;
    } cases[] = {
        {"/dev/null", 1234, "unsupported baud rate 1234"},
        {"/no/such/tty", 9600, "cannot open /no/such/tty: No such file or directory"},
        {"/dev/null", 9600, "/dev/null is not a serial port: Inappropriate ioctl for device"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serial_open(&port, c.path, c.baud), -1);
        EXPECT_STREQ(port.error, c.error);
        EXPECT_FALSE(port.open);
    }
    char buffer[4];
    EXPECT_EQ(serial_read(&port, buffer, sizeof buffer), -1);
    EXPECT_EQ(serial_write(&port, buffer, sizeof buffer), -1);
}

// Nothing waiting to be sent is no fault; a device that hung up is one.
TEST(SerialPort, AWriteToAHungUpDeviceFails) {
    int master = -1, slave = -1;
    char path[128];
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0) << strerror(errno);
    serial_port port;
    serial_init(&port);
    ASSERT_EQ(serial_open(&port, path, 9600), 0) << port.error;
    EXPECT_EQ(serial_write(&port, "ab", 2), 2);
    close(master);
    close(slave);
    EXPECT_EQ(serial_write(&port, "ab", 2), -1);
    serial_close(&port);
}

// Whatever line settings a device was left with (7 bits, even parity, two stop bits,
// hardware flow control, line editing), it opens raw at 8N1 with the asked speed.
TEST(SerialPort, OpenSetsTheLineRawAtEightNoneOne) {
    int master = -1, slave = -1;
    char path[128];
    ASSERT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0) << strerror(errno);
    termios left;
    ASSERT_EQ(tcgetattr(slave, &left), 0);
    left.c_cflag = (left.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB | CSTOPB | CRTSCTS;
    left.c_lflag |= ICANON | ECHO;
    left.c_cc[VMIN] = 1;
    cfsetispeed(&left, B1200);
    cfsetospeed(&left, B1200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &left), 0);
    ASSERT_EQ(tcgetattr(slave, &left), 0);
    ASSERT_EQ(left.c_cflag & (CSTOPB | CRTSCTS), CSTOPB | CRTSCTS) << "the pty keeps these two";

    serial_port port;
    serial_init(&port);
    ASSERT_EQ(serial_open(&port, path, 115200), 0) << port.error;
    termios t;
    ASSERT_EQ(tcgetattr(port.fd, &t), 0);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS), tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), CLOCAL | CREAD);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&t), speed_t(B115200));
    EXPECT_EQ(cfgetospeed(&t), speed_t(B115200));
    serial_close(&port);
    close(master);
    close(slave);
}

TEST(SerialPort, AnEmptyPathIsReportedOnce) {
    encoder_config = start_encoder_config;
    encoder_setting_apply("enc_source", "serial");
    encoder_init(true);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (uint32_t t = 0; t < 10000; t += 1000) encoder_poll_serial(t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "  [ENC] enc_source=serial but enc_serial is empty (try --enctest)\n");
    testing::internal::GetCapturedStdout();
}

}  // namespace
