/*
 * Draws flat rectangles in screen space for the 2D layers: it creates an RGBA texture with no
 * contents, fills it, and draws part of it or a solid colour, blended over the picture. It also
 * draws one quad covering the whole viewport through its own projection. A texture must be
 * created, then uploaded, before it is drawn. Each upload and rectangle draw is bracketed by
 * driver_span_begin and driver_span_end. Each draw leaves blending and texturing off, so one
 * draw's state does not carry into the next.
 */
#include "render/screen_quads.h"

#include "render/stage_clock.h"

GLuint screen_texture_create(int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    // glGenTextures leaves t at 0 when it hands out no name, so 0 reports the failure before
    // anything is bound.
    if (!t) return 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Storage is allocated with null data, so its texels are undefined until screen_texture_upload
    // writes them.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    return t;
}

void screen_texture_upload(GLuint texture, int w, int h, const uint8_t* rgba) {
    driver_span_begin();
    glBindTexture(GL_TEXTURE_2D, texture);
    // Alignment 4 with row length 0 reads rows back to back, w * 4 bytes apart; RGBA rows are
    // always a multiple of 4 bytes, so no padding is assumed. The row length is set explicitly
    // because another upload path may leave it at something else.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    driver_span_end();
}

void screen_texture_draw(GLuint texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1,
                         float t1) {
    driver_span_begin();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Modulating by the white colour set below passes texels through unchanged, and with the alpha
    // test off, texels of small alpha still blend instead of being dropped.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_ALPHA_TEST);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // The comma operator pairs each texture coordinate with its vertex; s follows x and t follows
    // y, corners in order (x0,y0), (x1,y0), (x1,y1), (x0,y1).
    glTexCoord2f(s0, t0), glVertex2f(x0, y0);
    glTexCoord2f(s1, t0), glVertex2f(x1, y0);
    glTexCoord2f(s1, t1), glVertex2f(x1, y1);
    glTexCoord2f(s0, t1), glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    driver_span_end();
}

void screen_colour_draw(float x0, float y0, float x1, float y1, float r, float g, float b, float a) {
    driver_span_begin();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex2f(x0, y0), glVertex2f(x1, y0), glVertex2f(x1, y1), glVertex2f(x0, y1);
    glEnd();
    glDisable(GL_BLEND);
    // The current colour goes back to white so later textured drawing that modulates by it is not
    // tinted with (r, g, b, a).
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    driver_span_end();
}

void fullscreen_quad_draw(float u, float v, bool rows_top_first) {
    // This swaps which end of the texture lands at the bottom. For example, with v = 0.75 and
    // rows_top_first set, the bottom edge samples t = 0.75 and the top edge samples t = 0, which
    // flips the picture vertically.
    float bottom = rows_top_first ? v : 0, top = rows_top_first ? 0 : v;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A 0..1 orthographic projection makes the unit quad cover the viewport whatever the caller's
    // matrices were; both are pushed here and popped at the end.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, bottom), glVertex2f(0, 0);
    glTexCoord2f(u, bottom), glVertex2f(1, 0);
    glTexCoord2f(u, top), glVertex2f(1, 1);
    glTexCoord2f(0, top), glVertex2f(0, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}
