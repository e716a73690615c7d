// intuition and layers from programs that open screens and windows: the
// display made of stacked screens, the window checks, IDCMP ports and the
// messages a window gets for the mouse, keys and ticks.
#include <gtest/gtest.h>

#include <vector>

#include "chips/cia.h"
#include "os/hle_offsets.h"
#include "tests/hle_harness.h"

namespace {

constexpr uint32_t IDCMP = HleMachine::BUF2 + 8, FLAGS = HleMachine::BUF2 + 12, REPLY = HleMachine::BUF2 + 16;
constexpr uint32_t LOGPTR = HleMachine::BUF2 + 20, LOG = HleMachine::BUF3, RECORD = 12;
enum Entry : uint32_t {
    TWO_SCREENS = 0,
    HIDDEN_SCREEN = 4,
    WINDOW_FIT = 8,
    IDCMP_REPLIED = 12,
    IDCMP_QUEUED = 16,
    EVENT_LOOP = 20,
    CLIP_REGION = 24,
};

// The platform's numbers, written out here.
constexpr uint32_t VIEW_LORD = 0xC032D4 + 34;
constexpr uint32_t SCREEN_VIEWPORT = 44, VP_NEXT = 0, VP_DHEIGHT = 26, VP_DYOFFSET = 30;
constexpr uint32_t WINDOW_MOUSEY = 12, WINDOW_MOUSEX = 14;
constexpr uint32_t SCREEN_MOUSEY = 16, SCREEN_MOUSEX = 18;
constexpr uint32_t C_MOUSEBUTTONS = 0x8, C_MOUSEMOVE = 0x10, C_RAWKEY = 0x400, C_INTUITICKS = 0x400000;
constexpr uint32_t F_REPORTMOUSE = 0x200;

struct Message {
    uint32_t im_class, code, qualifier;
    int32_t x, y;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Message& e) {
    return os << "{class 0x" << std::hex << e.im_class << ", code 0x" << e.code << ", qualifier 0x" << e.qualifier
              << std::dec << ", " << e.x << ", " << e.y << "}";
}

class Intuition : public HleMachine {
public:
    Intuition() { m->cia_a.icr_mask = 0x08; }
    void start(Entry entry, int frame_count, uint32_t idcmp = 0, uint32_t flags = 0, bool reply = true) {
        set_long(IDCMP, idcmp);
        set_long(FLAGS, flags);
        set_long(REPLY, reply);
        run("intuition_calls", entry, frame_count);
    }
    uint32_t viewport(int screen) const { return result(screen) + SCREEN_VIEWPORT; }
    std::vector<Message> messages() const {
        std::vector<Message> out;
        for (uint32_t at = LOG; at < lng(LOGPTR); at += RECORD)
            out.push_back({lng(at), word(at + 4), word(at + 6), static_cast<int16_t>(word(at + 8)),
                           static_cast<int16_t>(word(at + 10))});
        return out;
    }
    int16_t s16(uint32_t address) const { return static_cast<int16_t>(peek16(address)); }
};

TEST(IntuitionDisplay, TheBackScreenStopsThreeLinesAboveTheFrontOne) {
    Intuition t;
    t.start(TWO_SCREENS, 3);
    EXPECT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.peek16(t.viewport(0) + VP_DHEIGHT), 97u) << "the screen at line 0, behind";
    EXPECT_EQ(t.peek16(t.viewport(1) + VP_DHEIGHT), 256u) << "the screen at line 100, in front";
    EXPECT_EQ(t.peek16(t.viewport(1) + VP_DYOFFSET), 100u);
    EXPECT_EQ(t.peek32(VIEW_LORD), t.viewport(0)) << "viewports run from the back screen";
    EXPECT_EQ(t.peek32(t.viewport(0) + VP_NEXT), t.viewport(1));
    EXPECT_EQ(t.peek32(t.viewport(1) + VP_NEXT), 0u);
    EXPECT_TRUE(t.logged("intuition: OpenScreen 320 x 256 x 2 at 0,100, type 0x000F, modes 0x0000"));
}

TEST(IntuitionDisplay, AScreenWhollyBehindOneAtLineTwoIsLeftOut) {
    Intuition t;
    t.start(HIDDEN_SCREEN, 3);
    EXPECT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.peek32(VIEW_LORD), t.viewport(1));
    EXPECT_EQ(t.peek32(t.viewport(1) + VP_NEXT), 0u);
}

TEST(IntuitionWindows, AWindowMustFitItsScreen) {
    Intuition t;
    t.start(WINDOW_FIT, 3);
    EXPECT_NE(t.result(1), 0u) << "320 x 200 at 0,0";
    EXPECT_EQ(t.fatal(), "OpenWindow: a 320 x 200 window at 1,0 does not fit its screen");
    EXPECT_EQ(t.result(2), 0u);
}

TEST(IntuitionWindows, ModifyIdcmpOffFreesTheRepliedPort) {
    Intuition t;
    t.start(IDCMP_REPLIED, 12);
    EXPECT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(1), 0u) << "UserPort";
}

TEST(IntuitionWindows, ModifyIdcmpOffWithAMessageQueuedStops) {
    Intuition t;
    t.start(IDCMP_QUEUED, 12);
    EXPECT_EQ(t.fatal(), "ModifyIDCMP(0) with messages still queued");
    EXPECT_EQ(t.result(1), 0u);
}

TEST(IntuitionWindows, InstallClipRegionReturnsTheOldRegion) {
    Intuition t;
    t.start(CLIP_REGION, 3);
    EXPECT_EQ(t.fatal(), "");
    EXPECT_EQ(t.result(0), 0u);
    EXPECT_EQ(t.result(1), 0x1234u);
    EXPECT_EQ(t.peek32(t.result(2) + lr_ClipRegion), 0x5678u);
}

TEST(IntuitionMessages, KeysAndButtonsBecomeMessagesWithThePointerInWindowCoordinates) {
    Intuition t;
    t.start(EVENT_LOOP, 2, C_RAWKEY | C_MOUSEBUTTONS);
    // The keyboard's byte reaches CIA-A at the start of the frame after the
    // key, so each input gets two frames.
    amiga_mouse(t.m, 50, 40, 0, 0);
    t.frames(2);
    amiga_key(t.m, 0x60, 0);
    t.frames(2);
    amiga_mouse(t.m, 0, 0, 1, 0);
    t.frames(2);
    amiga_key(t.m, 0x45, 0);
    t.frames(2);
    amiga_mouse(t.m, 0, 0, 0, 0);
    t.frames(2);
    EXPECT_EQ(t.fatal(), "");
    std::vector<Message> want = {
        {C_RAWKEY, 0x60, 0x0001, 40, 20},
        {C_MOUSEBUTTONS, 0x68, 0xC001, 40, 20},
        {C_RAWKEY, 0x45, 0x4001, 40, 20},
        {C_MOUSEBUTTONS, 0xE8, 0x8001, 40, 20},
    };
    EXPECT_EQ(t.messages(), want);
}

TEST(IntuitionMessages, ThePointerStopsAtTheScreensEdge) {
    Intuition t;
    t.start(EVENT_LOOP, 2, C_MOUSEBUTTONS);
    for (int i = 0; i < 5; i++) {
        amiga_mouse(t.m, 100, 100, 0, 0);
        t.frames(1);
    }
    uint32_t screen = t.result(0), window = t.result(1);
    EXPECT_EQ(t.s16(screen + SCREEN_MOUSEX), 319);
    EXPECT_EQ(t.s16(screen + SCREEN_MOUSEY), 255);
    EXPECT_EQ(t.s16(window + WINDOW_MOUSEX), 319 - 10);
    EXPECT_EQ(t.s16(window + WINDOW_MOUSEY), 255 - 20);
    for (int i = 0; i < 4; i++) {
        amiga_mouse(t.m, -100, -100, 0, 0);
        t.frames(1);
    }
    EXPECT_EQ(t.s16(screen + SCREEN_MOUSEX), 0);
    EXPECT_EQ(t.s16(window + WINDOW_MOUSEX), -10) << "left of the window, still on the screen";
}

TEST(IntuitionMessages, MouseMoveNeedsReportMouse) {
    for (uint32_t flags : {0u, F_REPORTMOUSE}) {
        Intuition t;
        t.start(EVENT_LOOP, 2, C_MOUSEMOVE, flags);
        amiga_mouse(t.m, 3, 4, 0, 0);
        t.frames(2);
        std::vector<Message> want;
        if (flags) want.push_back({C_MOUSEMOVE, 0xFF, 0x8000, 3 - 10, 4 - 20});
        EXPECT_EQ(t.messages(), want) << flags;
    }
}

TEST(IntuitionMessages, OneTickIsOutstandingWhileTheProgramNeverReplies) {
    Intuition t;
    t.start(EVENT_LOOP, 40, C_INTUITICKS, 0, false);
    std::vector<Message> want = {{C_INTUITICKS, 0, 0, -10, -20}};
    EXPECT_EQ(t.messages(), want);
    Intuition r;
    r.start(EVENT_LOOP, 41, C_INTUITICKS, 0, true);
    EXPECT_GE(r.messages().size(), 7u) << "every fifth frame while replied";
    EXPECT_LE(r.messages().size(), 9u);
}

}  // namespace
