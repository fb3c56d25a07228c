// Debug allocation: objects of the system's own code are created with
// LUD_NEW, which passes the source file and line to the allocator; they are
// released with plain delete.
//
// Notes: never "#define new"; that breaks placement new and the standard
// headers. The file/line form keeps the last allocation site per thread so a
// debugger or a failing test can tell where an object came from.
#pragma once

#include <cstddef>
#include <new>

void* operator new(std::size_t nSize, const char* pszFile, int nLine);
void* operator new[](std::size_t nSize, const char* pszFile, int nLine);
// Called only when a constructor throws during LUD_NEW.
void operator delete(void* p, const char* pszFile, int nLine) noexcept;
void operator delete[](void* p, const char* pszFile, int nLine) noexcept;

// Source file and line of the calling thread's last LUD_NEW.
const char* LudLastAllocFile();
int LudLastAllocLine();

#define LUD_NEW new (__FILE__, __LINE__)
