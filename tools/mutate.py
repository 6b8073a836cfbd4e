#!/usr/bin/env python3
"""Slips one line at a time and checks that a test catches it (for developers, not CI).

usage: tools/mutate.py [options]                  the lines `git diff BASE` touches
       tools/mutate.py [options] FILE:LINE[:N]... those lines (N: only that line's N-th slip)
       tools/mutate.py [options] --from LIST      the FILE:LINE[:N] lines of LIST (# comments)
       tools/mutate.py [options] --sample K DIR...  K lines of DIR's .cpp files drawn with --seed
                                                   (a .cpp file given in DIR's place: its lines)

The slips: a comparison moved by one (< <=, > >=, == !=, each way), && for || and back,
and a dropped statement: a one-line assignment, increment or call (alone on its line, or
the body of an `if (...)`/`else` on that line). Declarations, return, break, continue and
goto are never dropped (dropping them breaks the build more often than it tests), nor
calls that only print (printf, fprintf, puts, fflush, assert).

Each slip is written into the file, the test programs of the file's folder are rebuilt in
the build folder (incrementally) and their cases run in parallel, each with a time limit;
the first failing case kills the slip. The file is then written back byte for byte, also on
Ctrl-C; a run cut harder than that is mended by the next run (the original waits in
BUILD/mutate-pending). A slip that does not build is "no build" and not counted. One run at
a time slips a source tree's files: a second run's slip would reach the first run's build
(and any other build folder of the tree built meanwhile), so a second run is refused, and so
is a --list while a run is slipping (it would read, and mend, the slipped file).

options:
  --base REV       the diff's base (default HEAD~1)
  --seed S         the sample's seed (default 1); --every-slip runs each sampled line's every
                   slip instead of one drawn with the same seed
  --exclude FILE   leave this file out (repeatable)
  --build DIR      build folder (default build/mutate, configured here as a Release build;
                   an ASan tree such as build/asan works too, slower)
  --flow           for files in game/, run test_flow too (its whole-game runs reach them)
  --also PROG      run this test program too (repeatable); --all-programs runs them all
  --cases PATTERN  run only the cases this gtest filter picks: a quick first pass over many
                   lines, whose survivors a run without it confirms
  --timeout SEC    each case's limit (default: 4 times its time in the baseline run, 30 s at
                   least; 300 s with --no-baseline)
  --jobs N         cases run at once (default: the CPUs this process may use)
  --no-baseline    skip the first unslipped run (it times the cases and leaves out the ones
                   that already fail)
  --list           print the slips and stop

Run it under `taskset` on a shared machine; `git diff` is empty again after a run.
"""
import argparse
import fcntl
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TOP = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

# ---------------------------------------------------------------------------------------
# Finding the slips of a line

COMPARE_FLIP = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
COMPARE_RE = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s|$)")  # spaced: not -> << >> <<= or a template
LOGIC_RE = re.compile(r"(?<=\s)(&&|\|\|)(?=\s|$)")
NAME = r"[A-Za-z_]\w*"
CALL_RE = re.compile(rf"^(?:{NAME}(?:::|\.|->))*{NAME}\(\)(?:(?:\.|->){NAME}\(\))*;$")
LVALUE_RE = re.compile(rf"^\*?{NAME}(?:\(\)|\[\])*(?:(?:\.|->){NAME}(?:\(\)|\[\])*)*$")
ASSIGN_RE = re.compile(r"^(.*?)\s*(=|\+=|-=|\*=|/=|%=|&=|\|=|\^=|<<=|>>=)\s*(?!=)(.+);$")
INCREMENT_RE = re.compile(rf"^(?:(?:\+\+|--)\*?[\w.\[\]()>-]+|\*?[\w.\[\]()>-]+(?:\+\+|--));$")
NEVER_DROPPED = {"return", "break", "continue", "goto", "sizeof", "static_assert", "delete", "throw",
                 "printf", "fprintf", "puts", "fputs", "fflush", "perror", "assert", "case", "default"}


def mask_code(lines):
    """The lines with comments blanked and string and character literals emptied (same
    columns), so that operators are only looked for in code."""
    out, in_block = [], False
    for line in lines:
        chars, i, n = list(line), 0, len(line)
        while i < n:
            c = line[i]
            if in_block:
                if line.startswith("*/", i):
                    chars[i] = chars[i + 1] = " "
                    in_block = False
                    i += 2
                    continue
                chars[i] = " "
                i += 1
            elif line.startswith("//", i):
                for j in range(i, n):
                    chars[j] = " "
                break
            elif line.startswith("/*", i):
                chars[i] = chars[i + 1] = " "
                in_block = True
                i += 2
            elif c in "\"'" and not (c == "'" and 0 < i < n - 1 and line[i - 1].isalnum() and line[i + 1].isalnum()):
                j = i + 1
                while j < n and line[j] != c:
                    j += 2 if line[j] == "\\" else 1
                for k in range(i + 1, min(j, n)):
                    chars[k] = "_"
                i = j + 1
            else:
                i += 1
        out.append("".join(chars).rstrip("\n"))
    return out


def collapse_groups(text):
    """`f(a, b)[i]` -> `f()[]`: the contents of bracket groups removed; None if unbalanced."""
    out, depth = [], 0
    for c in text:
        if c in "([{":
            if depth == 0:
                out.append(c)
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth < 0:
                return None
            if depth == 0:
                out.append(c)
        elif depth == 0:
            out.append(c)
    return "".join(out) if depth == 0 else None


def statement_starts(masked, index):
    """True when the line at index begins a statement (the code line before it ends one,
    opens or closes a block, ends a label or an if/else header)."""
    j = index - 1
    while j >= 0:
        prev = masked[j].strip()
        if prev and not prev.startswith("#"):
            return prev.endswith((";", "{", "}", ":", ")")) or prev == "else"
        j -= 1
    return True


def droppable(code):
    """For a line's code (stripped): where the statement to drop begins, when the line is
    one simple statement that may be dropped (after an `if (...)` or `else` on the line),
    else None."""
    begin = 0
    m = re.match(r"^((?:else\s+)?if\s*)\(", code)
    if m:
        depth = 0
        for k in range(m.end() - 1, len(code)):
            depth += {"(": 1, ")": -1}.get(code[k], 0)
            if depth == 0:
                break
        begin = k + 1
    elif code.startswith("else "):
        begin = 5
    begin += len(code[begin:]) - len(code[begin:].lstrip())
    statement = code[begin:]
    reduced = collapse_groups(statement)
    if reduced is None or not reduced.endswith(";") or reduced.count(";") != 1 or "{" in reduced:
        return None
    first = re.match(rf"^(?:{NAME}::)*({NAME})", reduced)
    if first and first.group(1) in NEVER_DROPPED:
        return None
    if INCREMENT_RE.match(reduced):
        return begin
    if CALL_RE.match(reduced):
        callee = re.split(r"::|\.|->", reduced.split("(")[0])[-1]
        return None if callee in NEVER_DROPPED else begin
    m = ASSIGN_RE.match(reduced)
    if m and LVALUE_RE.match(m.group(1).strip()):
        return begin
    return None


def operand_context(code, start, end):
    """The operands beside the operator at [start, end), for the report: `w(A) < B`."""
    pairs = {")": "(", "]": "["}
    i = start
    while i > 0 and code[i - 1] == " ":
        i -= 1
    j, depth = i, 0
    while j > 0:
        c = code[j - 1]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and not (c.isalnum() or c in "_.:>-!~*&" or (c == ">" and code[j - 2] == "-")):
            break
        j -= 1
    k = end
    while k < len(code) and code[k] == " ":
        k += 1
    m, depth = k, 0
    while m < len(code):
        c = code[m]
        if c in "([":
            depth += 1
        elif c in ")]":
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and not (c.isalnum() or c in "_.:-!~*&" or (c == ">" and code[m - 1] == "-")):
            break
        m += 1
    return (j, i), (k, m)


def line_slips(lines, masked, index):
    """The slips of one line: a list of (description, new line text)."""
    line, code = lines[index], masked[index]
    stripped = code.strip()
    if not stripped or stripped.startswith("#") or stripped.startswith("static_assert"):
        return []
    slips = []
    for regex, flip in ((COMPARE_RE, COMPARE_FLIP), (LOGIC_RE, {"&&": "||", "||": "&&"})):
        for m in regex.finditer(code):
            op, new = m.group(1), flip[m.group(1)]
            (j, i), (k, e) = operand_context(code, m.start(), m.end())
            left, right = line[j:i][-40:], line[k:e][:40]
            slips.append((f"{left} {op} {right} -> {left} {new} {right}".strip(),
                          line[:m.start()] + new + line[m.end():]))
    if statement_starts(masked, index):
        begin = droppable(stripped)
        if begin is not None:
            at = len(code) - len(code.lstrip()) + begin
            text = line[at:len(code.rstrip())]
            shown = text if len(text) <= 60 else text[:57] + "..."
            newline = "\n" if line.endswith("\n") else ""
            slips.append((f"drop `{shown}`", line[:at] + "{}" + newline))
    return slips


# ---------------------------------------------------------------------------------------
# Choosing the lines

def read_lines(path):
    with open(os.path.join(TOP, path), encoding="utf-8", errors="surrogateescape") as f:
        return f.readlines()


class SourceCache:
    def __init__(self):
        self.files = {}

    def get(self, path):
        if path not in self.files:
            lines = read_lines(path)
            self.files[path] = (lines, mask_code(lines))
        return self.files[path]

    def slips(self, path, line_no):
        lines, masked = self.get(path)
        if not 1 <= line_no <= len(lines):
            return []
        return line_slips(lines, masked, line_no - 1)


def diff_lines(base):
    out = subprocess.run(["git", "diff", "-U0", base, "--", "*.cpp", "*.h"], cwd=TOP, check=True,
                         capture_output=True, text=True).stdout
    picked, path = [], None
    for row in out.splitlines():
        if row.startswith("+++ "):
            path = None if row[4:] == "/dev/null" else row[6:]
        m = re.match(r"^@@ -\S+ \+(\d+)(?:,(\d+))? @@", row)
        if m and path:
            start, count = int(m.group(1)), int(m.group(2) or "1")
            picked += [(path, n, None) for n in range(start, start + count)]
    return picked


def parse_spec(spec):
    parts = spec.strip().split(":")
    if len(parts) not in (2, 3) or not all(p.isdigit() for p in parts[1:]):
        sys.exit(f"[MUTATE] not FILE:LINE[:N]: {spec}")
    path = os.path.relpath(os.path.realpath(parts[0]), TOP) if os.path.isabs(parts[0]) else parts[0]
    return path, int(parts[1]), int(parts[2]) if len(parts) == 3 else None


def sample_lines(dirs, count, seed, excluded, cache):
    candidates = []
    for d in dirs:
        if os.path.isfile(os.path.join(TOP, d)):
            files = [os.path.join(TOP, d)]
        else:
            files = [os.path.join(root, name) for root, _, names in os.walk(os.path.join(TOP, d)) for name in names]
        for full in files:
            if full.endswith(".cpp"):
                path = os.path.relpath(full, TOP)
                if path not in excluded:
                    candidates += [(path, i + 1) for i in range(len(cache.get(path)[0]))
                                   if cache.slips(path, i + 1)]
    candidates = sorted(set(candidates))
    random.Random(seed).shuffle(candidates)  # a larger count keeps the smaller one's lines first
    return candidates[:count]


# ---------------------------------------------------------------------------------------
# Test programs and running them

def test_programs():
    """(source folder, program) from tests/CMakeLists.txt: tests/X holds the tests of folder X
    and of the folders within it (host/input/x.cpp is test_host's, as host/x.cpp is)."""
    with open(os.path.join(TOP, "tests", "CMakeLists.txt")) as f:
        pairs = re.findall(r"^skyvolta_tests\((\w+)\s+([\w/]+)[\s)]", f.read(), re.M)
    return sorted(((d, p) for p, d in pairs), key=lambda dp: -len(dp[0]))


def programs_for(path, args, table):
    progs = []
    for folder, prog in table:
        if path.startswith(folder + "/"):
            progs.append(prog)
            break
    if args.flow and path.startswith("game/"):
        progs.append("test_flow")
    progs += args.also
    if args.all_programs:
        progs += [p for _, p in table]
    return list(dict.fromkeys(progs))


def suite_of(case):
    """`Inst/Suite.Name/3` -> `Suite`."""
    return case.split(".")[0].split("/")[-1]


def suites_near(path):
    """The suites defined in the test files named after the file: tests/**/<stem>*_test.cpp."""
    stem = os.path.splitext(os.path.basename(path))[0]
    found = set()
    for root, _, names in os.walk(os.path.join(TOP, "tests")):
        for name in names:
            if name.startswith(stem) and name.endswith("_test.cpp"):
                with open(os.path.join(root, name), errors="replace") as f:
                    text = f.read()
                found |= set(re.findall(r"^TEST(?:_F|_P)?\(\s*(\w+)", text, re.M))
                found |= set(re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*\w+,\s*(\w+)", text))
    return found


class Interrupted(Exception):
    pass


class Runner:
    def __init__(self, args):
        self.args = args
        self.build = args.build
        self.running = []  # Popen objects of this run, each in its own process group
        self.cases = {}  # program -> list of case names
        self.seconds = {}  # (program, case) -> baseline seconds
        self.broken = set()  # (program, case) failing unslipped
        self.killers = []  # (program, case), most recent first

    def stop_all(self):
        for p in self.running:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        self.running = []

    def spawn(self, cmd, out, env=None, cwd=None):
        p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                             env=env, cwd=cwd, start_new_session=True)
        self.running.append(p)
        return p

    def configure(self):
        # Warnings allowed: a slip that draws one (a value no longer used) still meets the tests.
        if not os.path.exists(os.path.join(self.build, "CMakeCache.txt")):
            print(f"[MUTATE] configuring {self.build} (Release)", flush=True)
            subprocess.run(["cmake", "-S", TOP, "-B", self.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                            "-DSKYVOLTA_BENCH=OFF", "-DSKYVOLTA_WERROR=OFF"], check=True, stdout=subprocess.DEVNULL)

    def make(self, progs):
        """Builds the programs; True when they built."""
        with tempfile.TemporaryFile() as log:
            p = self.spawn(["cmake", "--build", self.build, "-j", str(self.args.jobs), "--target", *progs], log)
            rc = p.wait()
            self.running.remove(p)
            if rc != 0:
                log.seek(0)
                self.last_build_log = log.read().decode(errors="replace")
            return rc == 0

    def program(self, prog):
        return os.path.join(self.build, "tests", prog)

    def list_cases(self, prog):
        if prog not in self.cases:
            listing = [self.program(prog), "--gtest_list_tests"]
            if self.args.cases:
                listing.append("--gtest_filter=" + self.args.cases)
            out = subprocess.run(listing, capture_output=True, text=True,
                                 env=self.env(), check=True).stdout
            cases, suite = [], ""
            for row in out.splitlines():
                if not row.strip() or row.startswith("["):
                    continue
                if not row.startswith(" "):
                    suite = row.split("#")[0].strip()
                else:
                    cases.append(suite + row.split("#")[0].strip())
            self.cases[prog] = cases
        return self.cases[prog]

    def env(self):
        env = dict(os.environ)
        env.setdefault("SDL_AUDIODRIVER", "dummy")
        return env

    def limit(self, key):
        if self.args.timeout:
            return self.args.timeout
        if key in self.seconds:
            return max(30.0, 4 * self.seconds[key])
        return 300.0

    def run_cases(self, progs, baseline=False, path=None):
        """Runs the programs' cases, at most --jobs at once. Gives None when all pass, else
        (program, case, how) of the first failure; on the baseline run, times every case and
        notes the failing ones instead. The cases that killed earlier slips go first, then
        those of the test files named after the slipped file, then the longest."""
        todo = [(p, c) for p in progs for c in self.list_cases(p) if (p, c) not in self.broken]
        first = [k for k in self.killers if k in todo]
        near = suites_near(path) if path else set()
        first += [k for k in todo if k not in first and suite_of(k[1]) in near]
        rest = sorted((k for k in todo if k not in first), key=lambda k: -self.seconds.get(k, 0))
        queue, active, failure = first + rest, [], None
        env, scratch = self.env(), tempfile.mkdtemp(prefix="mutate-")
        try:
            while (queue or active) and failure is None:
                while queue and len(active) < self.args.jobs:
                    key = queue.pop(0)
                    out = open(os.path.join(scratch, f"{len(queue)}.log"), "w+b")
                    p = self.spawn([self.program(key[0]), f"--gtest_filter={key[1]}", "--gtest_brief=1"],
                                   out, env=env, cwd=scratch)
                    active.append((p, key, out, time.monotonic()))
                time.sleep(0.05)
                for item in list(active):
                    p, key, out, began = item
                    took = time.monotonic() - began
                    rc = p.poll()
                    if rc is None and took <= self.limit(key):
                        continue
                    if rc is None:
                        os.killpg(p.pid, signal.SIGKILL)
                        p.wait()
                        how = f"timeout {self.limit(key):.0f}s"
                    elif rc < 0:
                        how = f"signal {-rc}"
                    else:
                        how = "failed" if rc else None
                    active.remove(item)
                    self.running.remove(p)
                    out.close()
                    if baseline:
                        self.seconds[key] = took
                        if how:
                            self.broken.add(key)
                            print(f"[MUTATE] {key[0]} {key[1]} fails unslipped ({how}): left out", flush=True)
                    elif how:
                        failure = (key[0], key[1], how)
        finally:
            for p, _, out, _ in active:
                out.close()
            self.stop_all()
            shutil.rmtree(scratch, ignore_errors=True)
        return failure


# ---------------------------------------------------------------------------------------
# Writing a slip and writing the file back

class Slipped:
    """The file holds a slip while inside; its bytes are written back on the way out, and a
    copy waits in BUILD/mutate-pending meanwhile."""

    def __init__(self, pending, path, new_line_index, new_text):
        self.pending, self.path = pending, path
        self.full = os.path.join(TOP, path)
        self.index, self.text = new_line_index, new_text

    def __enter__(self):
        with open(self.full, "rb") as f:
            self.original = f.read()
        os.makedirs(self.pending, exist_ok=True)
        with open(os.path.join(self.pending, "original"), "wb") as f:
            f.write(self.original)
        with open(os.path.join(self.pending, "path"), "w") as f:
            f.write(self.path)
        lines = self.original.decode(errors="surrogateescape").splitlines(keepends=True)
        lines[self.index] = self.text
        with open(self.full, "wb") as f:
            f.write("".join(lines).encode(errors="surrogateescape"))
        return self

    def __exit__(self, *exc):
        masked = signal.pthread_sigmask(signal.SIG_BLOCK, {signal.SIGINT, signal.SIGTERM, signal.SIGHUP})
        try:
            write_back(self.full, self.original)
            shutil.rmtree(self.pending)
        finally:
            signal.pthread_sigmask(signal.SIG_SETMASK, masked)
        return False


def write_back(full, original):
    with open(full, "wb") as f:
        f.write(original)
    with open(full, "rb") as f:
        if f.read() != original:
            sys.exit(f"[MUTATE] {full} could not be written back")


def tree_lock():
    """Held until the process ends; None when another run holds it."""
    os.makedirs(os.path.join(TOP, "build"), exist_ok=True)
    f = open(os.path.join(TOP, "build", "mutate.lock"), "w")
    try:
        fcntl.flock(f, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except OSError:
        f.close()
        return None
    return f


def mend_pending(pending):
    if os.path.exists(os.path.join(pending, "path")):
        with open(os.path.join(pending, "path")) as f:
            path = f.read()
        with open(os.path.join(pending, "original"), "rb") as f:
            write_back(os.path.join(TOP, path), f.read())
        shutil.rmtree(pending)
        print(f"[MUTATE] {path} was left slipped by a cut run: written back", flush=True)


# ---------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("specs", nargs="*")
    parser.add_argument("--base", default="HEAD~1")
    parser.add_argument("--from", dest="from_file")
    parser.add_argument("--sample", type=int)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--every-slip", action="store_true")
    parser.add_argument("--exclude", action="append", default=[])
    parser.add_argument("--build", default=os.path.join(TOP, "build", "mutate"))
    parser.add_argument("--flow", action="store_true")
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--all-programs", action="store_true")
    parser.add_argument("--cases")
    parser.add_argument("--timeout", type=float)
    parser.add_argument("--jobs", type=int, default=len(os.sched_getaffinity(0)))
    parser.add_argument("--no-baseline", action="store_true")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    excluded = {os.path.normpath(e) for e in args.exclude}
    cache = SourceCache()
    # A listing takes the lock too: while a run holds it one file is slipped, and the
    # listing's mend below would write that file back under the run.
    lock = tree_lock()
    if lock is None:
        sys.exit(f"[MUTATE] another run is slipping the files of {TOP}: one run at a time")
    pending = os.path.join(args.build, "mutate-pending")
    mend_pending(pending)

    # The lines, then their slips: (path, line number, slip number, description, new text).
    if args.sample:
        picked = [(p, n, None) for p, n in sample_lines(args.specs, args.sample, args.seed, excluded, cache)]
    elif args.from_file or args.specs:
        specs = list(args.specs)
        if args.from_file:
            with open(args.from_file) as f:
                specs += [r.split("#")[0].strip() for r in f if r.split("#")[0].strip()]
        picked = [parse_spec(s) for s in specs]
    else:
        picked = diff_lines(args.base)
    table = test_programs()
    slips = []
    for path, line_no, which in picked:
        if path in excluded or not path.endswith((".cpp", ".h")) or not os.path.exists(os.path.join(TOP, path)):
            continue
        options = cache.slips(path, line_no)
        if which is not None:
            options = [options[which - 1]] if 1 <= which <= len(options) else []
            numbers = [which]
        elif args.sample and not args.every_slip and options:
            pick = random.Random(f"{args.seed}:{path}:{line_no}").randrange(len(options))
            options, numbers = [options[pick]], [pick + 1]
        else:
            numbers = list(range(1, len(options) + 1))
        for number, (desc, text) in zip(numbers, options):
            slips.append((path, line_no, number, desc, text))
    if args.list:
        for path, line_no, number, desc, _ in slips:
            print(f"{path}:{line_no}:{number}  {desc}")
        return 0
    slips = [s for s in slips if programs_for(s[0], args, table)]
    if not slips:
        print("[MUTATE] no slips on those lines")
        return 0

    runner = Runner(args)

    def on_signal(signum, frame):
        raise Interrupted()
    for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(s, on_signal)

    results = []
    try:
        runner.configure()
        progs = list(dict.fromkeys(p for s in slips for p in programs_for(s[0], args, table)))
        if not runner.make(progs):
            print(runner.last_build_log[-4000:])
            sys.exit("[MUTATE] the unslipped tree does not build")
        if not args.no_baseline:
            began = time.monotonic()
            runner.run_cases(progs, baseline=True)
            print(f"[MUTATE] baseline: {', '.join(progs)} in {time.monotonic() - began:.0f} s", flush=True)
        for path, line_no, number, desc, text in slips:
            began = time.monotonic()
            targets = programs_for(path, args, table)
            with Slipped(pending, path, line_no - 1, text):
                if not runner.make(targets):
                    outcome, by = "no build", ""
                else:
                    failure = runner.run_cases(targets, path=path)
                    if failure:
                        runner.killers = [(failure[0], failure[1])] + [
                            k for k in runner.killers if k != (failure[0], failure[1])]
                        outcome = "killed"
                        by = f"by {failure[0]} {failure[1]}" + ("" if failure[2] == "failed" else f" ({failure[2]})")
                    else:
                        outcome, by = "survived", ""
            results.append((path, line_no, number, desc, outcome, by))
            print(f"{path}:{line_no}:{number}  {desc}  {outcome} {by}  [{time.monotonic() - began:.0f} s]".rstrip(),
                  flush=True)
    except Interrupted:
        print("[MUTATE] interrupted: the file is written back", flush=True)
    finally:
        runner.stop_all()
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        # The objects built from the last slip are stale: rebuild so the folder matches the tree.
        if results:
            runner.make(list(dict.fromkeys(p for s in slips for p in programs_for(s[0], args, table))))

    killed = sum(1 for r in results if r[4] == "killed")
    built = sum(1 for r in results if r[4] != "no build")
    print(f"\n{killed} of {built} slips that built were killed"
          + (f" ({100.0 * killed / built:.0f}%)" if built else "")
          + f"; {len(results) - built} did not build")
    for path, line_no, number, desc, outcome, _ in results:
        if outcome == "survived":
            print(f"  survived: {path}:{line_no}:{number}  {desc}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
