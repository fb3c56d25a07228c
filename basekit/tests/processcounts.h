// Test aid: what the process holds now (threads, descriptors, resident
// memory), to show that something stays small or is given back.
#pragma once

#include <cstddef>

// Threads of this process.
size_t CountThreads();
// Open descriptors of this process.
size_t CountDescriptors();
// Resident memory in KiB; 0 when it cannot be read.
size_t ResidentKiB();
