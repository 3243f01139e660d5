#pragma once

// Hands the heap's free pages back to the system. The allocator keeps what a large,
// short-lived piece of work freed (a long transcript's file and its JSON, decoded on a
// worker thread) mapped for reuse, where it would count as the process's memory for the
// rest of the run. Costs a walk over the free lists; call it after such work only.
namespace FreedMemory {

void release();

} // namespace FreedMemory
