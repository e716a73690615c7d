// libFuzzer target for the hunk loader: the input is a file as LoadSeg reads
// it. Loading must end in a segment list or a refusal (a DOS error or a fatal
// stop naming the block), never a host fault; what loaded is freed again.
#include <cstring>

#include "core/machine.h"
#include "os/hle_exec.h"
#include "os/hle_hunk.h"
#include "tests/fuzz_machine.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size, position;
};

uint32_t read_input(Machine*, void* user, uint8_t* buffer, uint32_t length) {
    auto* in = static_cast<Input*>(user);
    size_t n = in->size - in->position < length ? in->size - in->position : length;
    std::memcpy(buffer, in->data + in->position, n);
    in->position += n;
    return static_cast<uint32_t>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Machine* m = fuzz_machine(0x60000);
    uint32_t before = hle_avail(m, 0);
    Input in{data, size, 0};
    HunkReader reader{read_input, &in};
    int32_t error = -1;
    HunkOverlay overlay{};
    uint32_t segments = hle_hunk_load(m, reader, 0, &error, &overlay);
    fuzz_expect((segments != 0) == (error == 0 && !m->fatal));
    if (segments && !overlay.table) {
        hle_hunk_unload(m, segments);
        fuzz_expect(m->fatal || hle_avail(m, 0) == before);
    }
    return 0;
}
