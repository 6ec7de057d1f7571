#pragma once

namespace lilan {

// Result pages are a few hundred KB each and are read one after another.
// glibc gives buffers of that size back to the system as soon as they are
// freed (a mapping of their own, or a trimmed heap top), so every page paid
// for faulting its buffers in afresh, more than reading it cost. Called once
// at start-up: freed memory up to 32 MB is then kept for the next page.
// Does nothing on other C libraries.
void KeepFreedMemoryForReuse();

} // namespace lilan
