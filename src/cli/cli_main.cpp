/*
 * Calls KeepFreedMemoryForReuse first, then hands every argument after argv[0] to RunBatch.
 */
#include <string>
#include <vector>

#include "cli/batch_commands.h"
#include "core/memory_reuse.h"

int main(int argc, char** argv) {
    lilan::KeepFreedMemoryForReuse();
    return lilan::RunBatch(std::vector<std::string>(argv + 1, argv + argc));
}
