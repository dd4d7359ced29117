/*
 * Supplies cmark with allocation functions that put a Block header before each payload and chain
 * the headers into a doubly linked ring. The thread-local current_ring points at the head owned by
 * the innermost living ParseMemory: the constructor installs it, the allocation functions link
 * behind it, and the destructor frees what is still linked and restores the outer ring. A
 * ParseMemory must therefore be alive on the thread before the first allocation, because link
 * reads the head unconditionally.
 */
#include "tarnwick_core_indexer/cmark_memory.h"

#include <cstdlib>
#include <limits>
#include <new>

namespace tarnwick_core_indexer::cmark_memory {
namespace {

using Block = ParseMemory::Block;

// The ring of the parse running on this thread; cmark's allocator functions take no context.
thread_local Block* current_ring = nullptr;

void link(Block* block) {
  Block* head = current_ring;
  block->previous = head;
  block->next = head->next;
  head->next->previous = block;
  head->next = block;
}

// Needs no ring head and no case for the first or last block, since in a ring both neighbours
// always exist.
void unlink(Block* block) {
  block->previous->next = block->next;
  block->next->previous = block->previous;
}

Block* block_of(void* payload) { return static_cast<Block*>(payload) - 1; }

std::size_t with_header(std::size_t count, std::size_t size) {
  // Divides instead of multiplying, so the check itself cannot overflow; a size of 0 skips the
  // division and yields the header alone.
  if (size != 0 && count > (std::numeric_limits<std::size_t>::max() - sizeof(Block)) / size) throw std::bad_alloc();
  return sizeof(Block) + count * size;
}

void* tracked_calloc(std::size_t count, std::size_t size) {
  auto* block = static_cast<Block*>(std::calloc(1, with_header(count, size)));
  if (block == nullptr) throw std::bad_alloc();
  link(block);
  return block + 1;
}

void* tracked_realloc(void* payload, std::size_t size) {
  if (payload == nullptr) {
    auto* block = static_cast<Block*>(std::malloc(with_header(1, size)));
    if (block == nullptr) throw std::bad_alloc();
    link(block);
    return block + 1;
  }
  Block* old = block_of(payload);
  // Must come before realloc, which may move the block and leave its neighbours pointing at freed
  // memory.
  unlink(old);
  auto* block = static_cast<Block*>(std::realloc(old, with_header(1, size)));
  if (block == nullptr) {
    link(old);  // still allocated, and still the parse's to free
    throw std::bad_alloc();
  }
  link(block);
  return block + 1;
}

void tracked_free(void* payload) {
  if (payload == nullptr) return;
  Block* block = block_of(payload);
  unlink(block);
  std::free(block);
}

cmark_mem tracked_allocator{tracked_calloc, tracked_realloc, tracked_free};

}  // namespace

// A parse inside a parse does not happen, but would still free only its own blocks.
ParseMemory::ParseMemory() : outer_ring_(current_ring) {
  // The payload starts right behind the header, so only a header size that is a multiple of the
  // strictest alignment keeps the payload aligned for ordinary types.
  static_assert(sizeof(Block) % alignof(std::max_align_t) == 0);
  current_ring = &blocks_;
}

ParseMemory::~ParseMemory() {
  while (blocks_.next != &blocks_) {
    Block* block = blocks_.next;
    unlink(block);
    std::free(block);
  }
  current_ring = outer_ring_;
}

cmark_mem* ParseMemory::allocator() { return &tracked_allocator; }

}  // namespace tarnwick_core_indexer::cmark_memory
