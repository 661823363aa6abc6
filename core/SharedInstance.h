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
    _lock();
    std::uint32_t previous = _slot().referenceCount++;
    if (previous == 0)
    {
      _slot().instance = new T();
    }
    instance_ = _slot().instance;
    _unlock();
  }

  SharedInstanceRef(const SharedInstanceRef&) : SharedInstanceRef() {}
  SharedInstanceRef& operator=(const SharedInstanceRef&) { return *this; }

  ~SharedInstanceRef()
  {
    _lock();
    if (--_slot().referenceCount == 0)
    {
      T* dying = _slot().instance;
      _slot().instance = nullptr;
      delete dying;
    }
    _unlock();
  }

  T* operator->() const { return instance_; }
  T& operator*() const { return *instance_; }
  T* get() const { return instance_; }

  // True while at least one handle exists; never creates the instance.
  static bool exists()
  {
    _lock();
    bool result = _slot().referenceCount > 0;
    _unlock();
    return result;
  }

 private:
  struct Slot
  {
    std::atomic<std::uint8_t> lockFlag{0};
    T* instance{nullptr};
    std::uint32_t referenceCount{0};
  };

  static Slot& _slot()
  {
    static Slot s;
    return s;
  }

  static void _lock()
  {
    while (_slot().lockFlag.exchange(1, std::memory_order_acquire) != 0)
    {
    }
  }
  static void _unlock() { _slot().lockFlag.store(0, std::memory_order_release); }

  T* instance_{nullptr};
};

namespace ko
{
using ::SharedInstanceRef;
}  // namespace ko
