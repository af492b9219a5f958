// Per-thread objects that own memory (maps of temporary wrappers, result buffers).
//
// Such objects must not be thread_local themselves: with the toolchain's emulated
// thread-local storage, a thread's storage is given back when the thread ends
// before the destructors of its thread_local objects run. A destructor then reads
// freed memory and frees what it finds there, which corrupts the heap, and can
// leave the heap's lock held by the ended thread, so that the next allocation of
// any other thread waits for ever.
//
// A CThreadSlot keeps each thread's object on the heap behind a fiber-local slot;
// the slot's callback deletes the object when its thread ends. Declare it at
// namespace scope (it has no state of its own but the slot index). The slot's
// callback lives in the module that uses the slot: a module that is unloaded
// before the process ends must not use one.
#pragma once
#include <windows.h>

template <class T>
class CThreadSlot
{
public:
    // The calling thread's object, made on first use.
    T& Get()
    {
        DWORD slot = Slot();
        if (slot == FLS_OUT_OF_INDEXES)
            return Kept();
        T* p = static_cast<T*>(::FlsGetValue(slot));
        if (!p) {
            p = new T();
            if (!::FlsSetValue(slot, p)) {
                delete p;
                return Kept();
            }
        }
        return *p;
    }
    // The calling thread's object, or null when it has made none (without a
    // slot, the object kept for the thread).
    T* Find()
    {
        DWORD slot = Slot();
        if (slot == FLS_OUT_OF_INDEXES)
            return &Kept();
        return static_cast<T*>(::FlsGetValue(slot));
    }

private:
    static DWORD Slot()
    {
        static const DWORD s_slot = ::FlsAlloc(&Free);
        return s_slot;
    }
    static void WINAPI Free(void* p) { delete static_cast<T*>(p); }
    // No slot to be had: the object stays until the process ends.
    static T& Kept()
    {
        thread_local T* t_pKept = nullptr;
        if (!t_pKept)
            t_pKept = new T();
        return *t_pKept;
    }
};
