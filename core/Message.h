#pragma once
// Messages: an address, a value and flags, copied whenever they are queued or
// handed on. Widgets answer operations with MessageLists.
// Value types: any thread, one thread per object; a copy allocates only where
// its value does.

#include "core/Path.h"
#include "core/Value.h"

#include <cstdint>
#include <vector>

struct Message
{
  Message() = default;
  Message(ko::Path addressPath, Value messageValue = Value(), std::uint32_t messageFlags = 0)
      : address(addressPath), value(std::move(messageValue)), flags(messageFlags)
  {
  }

  ko::Path address;
  Value value;
  // Meaning given by senders and receivers; the queues copy it unchanged.
  std::uint32_t flags{0};
};

using MessageList = std::vector<Message>;

// Appends the messages of b to a.
inline void append(MessageList& a, const MessageList& b)
{
  a.insert(a.end(), b.begin(), b.end());
}

namespace ko
{
using ::Message;
using ::MessageList;
}  // namespace ko
