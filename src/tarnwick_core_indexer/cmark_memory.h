// The memory of one cmark-gfm parse. cmark's own allocator ends the process when an allocation
// fails; this one throws std::bad_alloc out through the parser instead, and frees everything the
// parse allocated at once when the parse's ParseMemory ends, whether the parse finished or was
// unwound, so a document too large to parse fails its file, not the process.
#pragma once

#include <cmark-gfm.h>

#include <cstddef>

namespace tarnwick_core_indexer::cmark_memory {

class ParseMemory {
 public:
  ParseMemory();
  ~ParseMemory();
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;

  // The allocator to create the parser with. Every object of the parse (parser, nodes,
  // iterators) is freed with this ParseMemory, so none is freed on its own; the parse runs on
  // the thread that made this.
  cmark_mem* allocator();

  // One allocation: links to the previous and next, then the caller's bytes.
  struct alignas(std::max_align_t) Block {
    Block* previous;
    Block* next;
  };

 private:
  Block blocks_{&blocks_, &blocks_};  // a ring; the head is no allocation
  Block* outer_ring_;                 // the ring of a parse this one runs inside, if any
};

}  // namespace tarnwick_core_indexer::cmark_memory
