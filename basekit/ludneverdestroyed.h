// Holder of a process-wide object that is made before main like any static
// object but never destroyed.
//
// Notes: code may still run after the process's static objects are gone:
// the unload entry of a library that a program loaded at run time runs only
// then, and threads it has not stopped yet run on while the process exits.
// Bind the process-wide name to the member as a reference: the address is
// fixed when the program is loaded, so the name is as usable before the
// construction as a plain static object would be.
#pragma once

#include <utility>

template <class T>
union ULudNeverDestroyed
{
    template <class... TArgs>
    explicit ULudNeverDestroyed(TArgs&&... oArgs) : m_oObject(std::forward<TArgs>(oArgs)...)
    {
    }
    ULudNeverDestroyed(const ULudNeverDestroyed&) = delete;
    ULudNeverDestroyed& operator=(const ULudNeverDestroyed&) = delete;
    ~ULudNeverDestroyed() {}

    T m_oObject;
};
