// An allocator under which a container leaves the new elements of a trivial
// type uninitialised when it grows (resize), instead of clearing them.
//
// For large buffers that are always written before they are read: a cleared
// buffer costs the time to clear it and makes every page resident at once;
// this one costs a page only when it is first written. Stateless: any thread,
// allocating as std::allocator does.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace ko
{

template <typename T, typename Base = std::allocator<T>>
class DefaultInitAllocator : public Base
{
  using Traits = std::allocator_traits<Base>;

 public:
  template <typename U>
  struct rebind
  {
    using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
  };

  using Base::Base;

  // Default-initialises: no value for trivial types.
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value)
  {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args)
  {
    Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
  }
};

}  // namespace ko
