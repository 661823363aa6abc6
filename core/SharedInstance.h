#pragma once
// One process-wide instance of T that lives exactly as long as somebody holds
// a SharedInstanceRef<T>: the first handle creates it, the last one destroys it.
// Any thread: handles are taken and dropped under a spin lock; the first
// allocates the instance.

#include <atomic>
#include <cstdint>

template <typename T>
class SharedInstanceRef
{
 public:
  SharedInstanceRef()
  {
    lock();
    std::uint32_t previous = slot().referenceCount++;
    if (previous == 0)
    {
      slot().instance = new T();
    }
    instance_ = slot().instance;
    unlock();
  }

  SharedInstanceRef(const SharedInstanceRef&) : SharedInstanceRef() {}
  SharedInstanceRef& operator=(const SharedInstanceRef&) { return *this; }

  ~SharedInstanceRef()
  {
    lock();
    if (--slot().referenceCount == 0)
    {
      T* dying = slot().instance;
      slot().instance = nullptr;
      delete dying;
    }
    unlock();
  }

  T* operator->() const { return instance_; }
  T& operator*() const { return *instance_; }
  T* get() const { return instance_; }

  // True while at least one handle exists; never creates the instance.
  static bool exists()
  {
    lock();
    bool result = slot().referenceCount > 0;
    unlock();
    return result;
  }

 private:
  struct Slot
  {
    std::atomic<std::uint8_t> lockFlag{0};
    T* instance{nullptr};
    std::uint32_t referenceCount{0};
  };

  static Slot& slot()
  {
    static Slot s;
    return s;
  }

  static void lock()
  {
    while (slot().lockFlag.exchange(1, std::memory_order_acquire) != 0)
    {
    }
  }
  static void unlock() { slot().lockFlag.store(0, std::memory_order_release); }

  T* instance_{nullptr};
};

namespace ko
{
using ::SharedInstanceRef;
}  // namespace ko
