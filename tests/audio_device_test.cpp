// audio.device from 68000 programs that allocate channels and queue writes
// (tests/fixtures/audio_device.s): io_Error, io_Unit, the order of the
// replies, and what Paula plays, read from its output ring.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "os/hle_offsets.h"
#include "tests/hle_harness.h"

namespace {

constexpr uint32_t REQS = 0x68000, ORDER = HleMachine::RESULTS + 0x80;
constexpr uint32_t request(int n) { return REQS + 0x50 * static_cast<uint32_t>(n); }
constexpr uint32_t entry(int k) { return 4 * static_cast<uint32_t>(k); }
constexpr uint32_t error(int32_t e) { return static_cast<uint32_t>(e); }

std::vector<uint32_t> replies(const HleMachine& t) {
    std::vector<uint32_t> order;
    for (uint32_t a = ORDER; t.lng(a) != 0; a += 4) order.push_back(t.lng(a));
    return order;
}

// Runs a case frame by frame, keeping every frame Paula outputs.
struct Played {
    std::vector<int> left, right;
};
Played run_playing(HleMachine& t, int k, int frame_count) {
    Played p;
    t.load("audio_device", HleMachine::ORIGIN);
    t.start_user(HleMachine::ORIGIN + entry(k));
    uint32_t read = t.m->paula.ring_write;
    for (int i = 0; i < frame_count && !t.m->fatal; i++) {
        t.frames(1);
        for (; read != t.m->paula.ring_write; read++) {
            p.left.push_back(t.m->paula.ring[read % AUDIO_RING_FRAMES][0]);
            p.right.push_back(t.m->paula.ring[read % AUDIO_RING_FRAMES][1]);
        }
    }
    return p;
}

// The stretches of output louder than half of `level`.
struct Stretch {
    size_t start, length;
};
std::vector<Stretch> loud(const std::vector<int>& samples, int level) {
    std::vector<Stretch> out;
    for (size_t i = 0; i < samples.size(); i++) {
        if (samples[i] < level / 2) continue;
        if (!out.empty() && out.back().start + out.back().length == i) out.back().length++;
        else out.push_back({i, 1});
    }
    return out;
}

// Frames of output for `ticks` colour clocks of a PAL Amiga.
double frames_for(double ticks) { return ticks * 48000.0 / 3546895.0; }

// A constant sample 0x40 at volume 64 on one channel settles near 64 * 64 * 2.
constexpr int LEVEL = 64 * 64 * 2;

TEST(AudioDevice, AllocatingAllFourChannelsLeavesNoneForTheNext) {
    HleMachine t;
    t.run("audio_device", entry(0), 2);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(0), 0u) << "OpenDevice";
    EXPECT_NE(t.result(1), 0u) << "a new allocation key";
    EXPECT_EQ(t.result(2), 0x0Fu);
    EXPECT_EQ(t.result(3), AUDIO_BASE);
    EXPECT_EQ(t.result(4), error(ADIOERR_ALLOCFAILED)) << "ADCMD_ALLOCATE with ADIOF_NOWAIT";
    EXPECT_EQ(t.result(5), 0u);
    EXPECT_NE(t.result(6), t.result(1)) << "a key of its own";
    EXPECT_EQ(t.result(7), error(ADIOERR_ALLOCFAILED)) << "OpenDevice";
    EXPECT_EQ(t.result(8), 0xFFFFFFFFu) << "io_Device of a failed open";
    EXPECT_EQ(t.result(9), error(ADIOERR_ALLOCFAILED));
    EXPECT_EQ(t.peek16(AUDIO_BASE + lib_OpenCnt), 1u);
}

TEST(AudioDevice, TheFirstMapByteWhoseChannelsAreFreeWins) {
    HleMachine t;
    t.run("audio_device", entry(1), 2);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(0), 0x03u);
    EXPECT_EQ(t.result(1), 0u);
    EXPECT_EQ(t.result(2), 0x0Cu);
    EXPECT_NE(t.result(3), t.result(4));
}

TEST(AudioDevice, AnEndlessWriteEndsOnlyByFinishWhichAbortsIt) {
    HleMachine t;
    t.run("audio_device", entry(2), 20);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(0), NT_MESSAGE) << "still playing after several frames";
    EXPECT_EQ(t.result(1) & 0x0202, 0x0202u) << "channel 1's DMA on";
    EXPECT_EQ(t.result(2), 0u) << "ADCMD_PERVOL";
    EXPECT_EQ(t.m->paula.channels[1].per, 500);
    EXPECT_EQ(t.m->paula.channels[1].vol, 20);
    EXPECT_EQ(t.result(3), 0u) << "ADCMD_FINISH";
    EXPECT_EQ(t.result(4), 0x02u);
    EXPECT_EQ(t.result(5), error(IOERR_ABORTED)) << "the write";
    EXPECT_EQ(t.result(6), NT_REPLYMSG);
    EXPECT_EQ(t.result(7) & 0x0002, 0u) << "channel 1's DMA off";
    EXPECT_EQ(t.result(8), error(ADIOERR_NOALLOCATION)) << "a write with another key";
    EXPECT_EQ(replies(t), (std::vector<uint32_t>{request(1)}));
}

TEST(AudioDevice, QueuedWritesFollowEachOtherWithoutAGap) {
    HleMachine t;
    Played p = run_playing(t, 3, 6);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    for (int i = 0; i < 3; i++) EXPECT_EQ(t.result(i), 0u) << "write " << i + 1;
    EXPECT_EQ(t.result(3) & 0x0001, 0u) << "channel 0 stopped after the last";
    EXPECT_EQ(replies(t), (std::vector<uint32_t>{request(1), request(2), request(3)}));
    // Four blocks of 32 bytes at period 300 (the second and third keep the
    // first's period), in one unbroken stretch on the left.
    std::vector<Stretch> on = loud(p.left, LEVEL);
    ASSERT_EQ(on.size(), 1u);
    EXPECT_NEAR(static_cast<double>(on[0].length), frames_for(4 * 32 * 300), 10);
    for (int r : p.right) ASSERT_EQ(r, 0);
}

TEST(AudioDevice, AWriteWithItsOwnPeriodRestartsTheDma) {
    HleMachine t;
    Played p = run_playing(t, 4, 6);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    for (int i = 0; i < 3; i++) EXPECT_EQ(t.result(i), 0u) << "write " << i + 1;
    EXPECT_EQ(replies(t), (std::vector<uint32_t>{request(1), request(2), request(3)}));
    // Two blocks at period 300, a gap while the DMA starts again, then two
    // at period 200: the third write chains on at the second's period.
    std::vector<Stretch> on = loud(p.left, LEVEL);
    ASSERT_EQ(on.size(), 2u);
    EXPECT_NEAR(static_cast<double>(on[0].length), frames_for(2 * 32 * 300), 8);
    EXPECT_NEAR(static_cast<double>(on[1].length), frames_for(2 * 32 * 200), 8);
}

TEST(AudioDevice, ANinthQueuedWriteStopsTheMachine) {
    HleMachine t;
    t.run("audio_device", entry(5), 4);
    EXPECT_EQ(t.fatal(), "audio.device: more than 8 writes queued on channel 2");
}

TEST(AudioDevice, AWriteForTwoChannelsPlaysOnTheLowerOnly) {
    HleMachine t;
    t.run("audio_device", entry(6), 4);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(0), 0x02u);
    EXPECT_EQ(t.m->paula.channels[1].active, 1u);
    EXPECT_EQ(t.m->paula.channels[2].active, 0u);
}

TEST(AudioDevice, AbortFinishAtCycleEndFreeAndTheWriteMessage) {
    HleMachine t;
    t.run("audio_device", entry(7), 30);
    ASSERT_EQ(t.fatal(), "");
    ASSERT_TRUE(t.done());
    EXPECT_EQ(t.result(0), error(IOERR_ABORTED)) << "AbortIO of a queued write";
    EXPECT_EQ(t.result(1) & 0x0008, 0x0008u) << "the playing one plays on";
    EXPECT_EQ(t.result(2), error(IOERR_ABORTED)) << "AbortIO of the playing write";
    EXPECT_EQ(t.result(3) & 0x0008, 0u);
    EXPECT_EQ(t.result(4), request(3) + 48) << "the write message, replied as the write starts";
    EXPECT_EQ(t.result(5), NT_MESSAGE) << "ADCMD_FINISH with ADIOF_SYNCCYCLE waits for the cycle's end";
    EXPECT_EQ(t.result(6), 0u) << "and then the write completes";
    EXPECT_EQ(t.result(7), 0x08u) << "ADCMD_FREE";
    EXPECT_EQ(t.result(8), error(IOERR_ABORTED)) << "freeing takes the channel's writes away";
    EXPECT_EQ(t.result(9), error(ADIOERR_NOALLOCATION)) << "a write on a freed channel";
    EXPECT_EQ(replies(t), (std::vector<uint32_t>{request(2), request(1), request(4), request(3)}));
}

TEST(AudioDevice, CommandsItDoesNotOfferStopTheMachine) {
    HleMachine t;
    t.run("audio_device", entry(8), 2);
    EXPECT_EQ(t.fatal(), "audio.device command 10 is not implemented");
}

}  // namespace
