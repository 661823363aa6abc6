// The X11 back end of the clipboard (the CLIPBOARD selection).
//
// X11 has no clipboard storage: the program that copied must answer every
// paste itself for as long as it owns the selection. Text we copy is served
// by a small owner thread with its own X connection, which holds nothing but
// a copy of the text: it answers paste requests of other programs whatever
// the host's main loop is doing (editor open or closed), runs none of our
// callbacks, and ends when another program takes the clipboard or when the
// plug-in library is unloaded. X protocol errors (a requestor window that
// went away, say) arrive on that connection as events and never reach the
// host's process-wide X error handler.
//
// Reading while we own the selection returns our own copy, so it cannot wait
// for ourselves.

#include "core/Clipboard.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kReplyTimeout{1000};
constexpr std::size_t kMaxPastedBytes = 64u << 20;

bool haveDisplay()
{
  const char* display = std::getenv("DISPLAY");
  return display != nullptr && display[0] != 0;
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// One X connection with a small hidden window and the atoms we need.
struct XConnection
{
  xcb_connection_t* c{nullptr};
  xcb_window_t window{XCB_NONE};
  xcb_atom_t clipboard{XCB_NONE}, utf8{XCB_NONE}, targets{XCB_NONE}, text{XCB_NONE},
      textPlain{XCB_NONE}, timestamp{XCB_NONE}, incr{XCB_NONE}, transfer{XCB_NONE};

  bool open()
  {
    int screenNumber = 0;
    c = xcb_connect(nullptr, &screenNumber);
    if (c == nullptr || xcb_connection_has_error(c))
    {
      return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i)
    {
      xcb_screen_next(&it);
    }
    if (it.data == nullptr)
    {
      return false;
    }
    window = xcb_generate_id(c);
    const std::uint32_t values[] = {XCB_EVENT_MASK_PROPERTY_CHANGE};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, it.data->root_visual, XCB_CW_EVENT_MASK, values);
    const char* names[] = {
        "CLIPBOARD", "UTF8_STRING", "TARGETS",       "TEXT", "text/plain;charset=utf-8",
        "TIMESTAMP", "INCR",        "ZIRU_CLIPBOARD"};
    xcb_atom_t* atoms[] = {&clipboard, &utf8,      &targets, &text,
                           &textPlain, &timestamp, &incr,    &transfer};
    xcb_intern_atom_cookie_t cookies[8];
    for (int i = 0; i < 8; ++i)
    {
      cookies[i] =
          xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]);
    }
    bool ok = true;
    for (int i = 0; i < 8; ++i)
    {
      Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(c, cookies[i], nullptr), &std::free);
      if (!r)
      {
        ok = false;
        continue;
      }
      *atoms[i] = r->atom;
    }
    xcb_flush(c);
    return ok && !xcb_connection_has_error(c);
  }

  ~XConnection()
  {
    if (c != nullptr)
    {
      if (window != XCB_NONE && !xcb_connection_has_error(c))
      {
        xcb_destroy_window(c, window);
        xcb_flush(c);
      }
      xcb_disconnect(c);
    }
  }

  // Waits for the first event that matches; other events go to the handler
  // when there is one. Null on timeout or a broken connection.
  xcb_generic_event_t* waitFor(const std::function<bool(const xcb_generic_event_t*)>& matches,
                               Clock::time_point deadline,
                               const std::function<void(xcb_generic_event_t*)>& other = {})
  {
    for (;;)
    {
      while (xcb_generic_event_t* e = xcb_poll_for_event(c))
      {
        if (matches(e))
        {
          return e;
        }
        if (other)
        {
          other(e);
        }
        std::free(e);
      }
      if (xcb_connection_has_error(c))
      {
        return nullptr;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0)
      {
        return nullptr;
      }
      pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
      ::poll(&p, 1, static_cast<int>(left));
    }
  }

  // The server time, from a property change on our own window.
  xcb_timestamp_t serverTime(const std::function<void(xcb_generic_event_t*)>& other)
  {
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, transfer, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_generic_event_t* e = waitFor(
        [&](const xcb_generic_event_t* ev)
        {
          return (ev->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                 reinterpret_cast<const xcb_property_notify_event_t*>(ev)->window == window;
        },
        Clock::now() + kReplyTimeout, other);
    if (e == nullptr)
    {
      return XCB_CURRENT_TIME;
    }
    xcb_timestamp_t t = reinterpret_cast<xcb_property_notify_event_t*>(e)->time;
    std::free(e);
    return t;
  }

  xcb_window_t selectionOwner()
  {
    Reply<xcb_get_selection_owner_reply_t> r(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr),
        &std::free);
    return r ? r->owner : XCB_NONE;
  }
};

// The process's clipboard owner: the text we copied and the thread serving it.
class ClipboardOwner
{
 public:
  static ClipboardOwner& instance()
  {
    static ClipboardOwner owner;
    return owner;
  }

  ~ClipboardOwner()
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    _wake();
    lock.unlock();
    if (thread_.joinable())
    {
      thread_.join();
    }
    _closeWakePipe();
  }

  bool set(const std::string& text)
  {
    std::unique_lock<std::mutex> lock(mutex_);
    text_ = text;
    // Two rounds: the owner thread may end (another program took the
    // clipboard) just as we ask it to claim the selection again.
    for (int round = 0; round < 2; ++round)
    {
      if (!active_)
      {
        if (thread_.joinable())
        {
          thread_.join();  // a thread that lost the selection and has finished
        }
        if (!_openWakePipe())
        {
          return false;
        }
        active_ = true;
        ownerWindow_ = XCB_NONE;
        const unsigned request = ++claimRequest_;
        thread_ = std::thread([this] { _serve(); });
        return _waitForClaim(lock, request);
      }
      // Claim the selection again, so that clipboard managers see new contents.
      const unsigned request = ++claimRequest_;
      _wake();
      if (_waitForClaim(lock, request))
      {
        return true;
      }
      if (active_)
      {
        return false;
      }
    }
    return false;
  }

  // Our own text when our window owns the selection.
  bool ownText(xcb_window_t owner, std::string& text)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || owner == XCB_NONE || owner != ownerWindow_)
    {
      return false;
    }
    text = text_;
    return true;
  }

 private:
  ClipboardOwner() = default;

  bool _waitForClaim(std::unique_lock<std::mutex>& lock, unsigned request)
  {
    const bool answered = claimed_.wait_for(lock, std::chrono::seconds(3),
                                            [&] { return claimAnswered_ >= request || !active_; });
    return answered && active_ && claimAnswered_ >= request && claimResult_;
  }

  bool _openWakePipe()
  {
    if (wakeFds_[0] >= 0)
    {
      // Drain anything left from an earlier owner thread.
      char buffer[64];
      while (::read(wakeFds_[0], buffer, sizeof buffer) > 0)
      {
      }
      return true;
    }
    return ::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) == 0;
  }
  void _closeWakePipe()
  {
    for (int& fd : wakeFds_)
    {
      if (fd >= 0)
      {
        ::close(fd);
        fd = -1;
      }
    }
  }
  void _wake()
  {
    if (wakeFds_[1] >= 0)
    {
      const char byte = 1;
      (void)::write(wakeFds_[1], &byte, 1);
    }
  }

  void _answerClaim(unsigned request, bool ok)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    claimAnswered_ = request;
    claimResult_ = ok;
    claimed_.notify_all();
  }

  void _finish()
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
    ownerWindow_ = XCB_NONE;
    claimed_.notify_all();
  }

  // Handles one event while we serve; a SelectionClear newer than our claim
  // means another program took the clipboard.
  void _handleEvent(XConnection& x, xcb_generic_event_t* e)
  {
    const std::uint8_t type = e->response_type & 0x7f;
    if (type == XCB_SELECTION_REQUEST)
    {
      _answer(x, *reinterpret_cast<xcb_selection_request_event_t*>(e));
    }
    else if (type == XCB_SELECTION_CLEAR)
    {
      auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(e);
      if (clear->selection == x.clipboard && clear->time >= claimTime_)
      {
        lost_ = true;
      }
    }
  }

  bool _claim(XConnection& x)
  {
    const xcb_timestamp_t t = x.serverTime([&](xcb_generic_event_t* e) { _handleEvent(x, e); });
    xcb_set_selection_owner(x.c, x.window, x.clipboard, t);
    const bool owned = x.selectionOwner() == x.window;
    claimTime_ = t;
    lost_ = !owned;
    std::lock_guard<std::mutex> lock(mutex_);
    ownerWindow_ = owned ? x.window : XCB_NONE;
    return owned;
  }

  void _serve()
  {
    XConnection x;
    unsigned handledRequest = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      handledRequest = claimRequest_;
    }
    if (!x.open() || !_claim(x))
    {
      _answerClaim(handledRequest, false);
      _finish();
      return;
    }
    _answerClaim(handledRequest, true);

    for (;;)
    {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_)
        {
          break;
        }
      }
      while (xcb_generic_event_t* e = xcb_poll_for_event(x.c))
      {
        _handleEvent(x, e);
        std::free(e);
      }
      if (lost_ || xcb_connection_has_error(x.c))
      {
        break;
      }
      unsigned request;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        request = claimRequest_;
      }
      if (request != handledRequest)
      {
        handledRequest = request;
        const bool ok = _claim(x);
        _answerClaim(request, ok);
        if (!ok)
        {
          break;
        }
        continue;
      }
      pollfd fds[2] = {{xcb_get_file_descriptor(x.c), POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
      ::poll(fds, 2, -1);
      if (fds[1].revents & POLLIN)
      {
        char buffer[64];
        while (::read(wakeFds_[0], buffer, sizeof buffer) > 0)
        {
        }
      }
    }
    _finish();
  }

  void _answer(XConnection& x, const xcb_selection_request_event_t& request)
  {
    xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    bool served = false;
    if (request.selection == x.clipboard)
    {
      if (request.target == x.targets)
      {
        const xcb_atom_t offered[] = {x.targets, x.timestamp, x.utf8, x.text, x.textPlain};
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                            32, sizeof offered / sizeof offered[0], offered);
        served = true;
      }
      else if (request.target == x.timestamp)
      {
        xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                            XCB_ATOM_INTEGER, 32, 1, &request.time);
        served = true;
      }
      else if (request.target == x.utf8 || request.target == x.text ||
               request.target == x.textPlain)
      {
        std::string text;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          text = text_;
        }
        // Texts too long for one request are refused rather than cut.
        const std::size_t maxBytes =
            static_cast<std::size_t>(xcb_get_maximum_request_length(x.c)) * 4 - 64;
        if (text.size() <= maxBytes)
        {
          xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, request.requestor, property,
                              request.target == x.text ? x.utf8 : request.target, 8,
                              static_cast<std::uint32_t>(text.size()), text.data());
          served = true;
        }
      }
    }
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = served ? property : XCB_NONE;
    char event[32] = {};
    std::memcpy(event, &notify, sizeof notify);
    xcb_send_event(x.c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(x.c);
  }

  std::mutex mutex_;
  std::condition_variable claimed_;
  std::thread thread_;
  std::string text_;
  bool active_{false};
  bool stopping_{false};
  xcb_window_t ownerWindow_{XCB_NONE};
  unsigned claimRequest_{0};
  unsigned claimAnswered_{0};
  bool claimResult_{false};
  int wakeFds_[2] = {-1, -1};
  // Used by the owner thread only.
  xcb_timestamp_t claimTime_{0};
  bool lost_{false};
};

std::string latin1ToUtf8(const std::string& in)
{
  std::string out;
  for (unsigned char c : in)
  {
    if (c < 0x80)
    {
      out += static_cast<char>(c);
    }
    else
    {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Asks the owner to convert the selection to the target; the bytes and
// their type, or false when refused or not answered in time.
bool requestSelection(XConnection& x, xcb_atom_t target, std::string& bytes, xcb_atom_t& type)
{
  xcb_delete_property(x.c, x.window, x.transfer);
  xcb_convert_selection(x.c, x.window, x.clipboard, target, x.transfer, XCB_CURRENT_TIME);
  xcb_flush(x.c);
  const auto deadline = Clock::now() + kReplyTimeout;
  xcb_generic_event_t* e = x.waitFor(
      [&](const xcb_generic_event_t* ev)
      {
        return (ev->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<const xcb_selection_notify_event_t*>(ev)->requestor == x.window;
      },
      deadline);
  if (e == nullptr)
  {
    return false;
  }
  const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property;
  std::free(e);
  if (property == XCB_NONE)
  {
    return false;
  }

  auto readProperty = [&](std::string& out, xcb_atom_t& outType)
  {
    Reply<xcb_get_property_reply_t> r(
        xcb_get_property_reply(x.c,
                               xcb_get_property(x.c, 1, x.window, property,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0,
                                                static_cast<std::uint32_t>(kMaxPastedBytes / 4)),
                               nullptr),
        &std::free);
    if (!r)
    {
      return false;
    }
    outType = r->type;
    const int length = xcb_get_property_value_length(r.get());
    out.assign(static_cast<const char*>(xcb_get_property_value(r.get())),
               length > 0 ? static_cast<std::size_t>(length) : 0);
    return r->bytes_after == 0;  // larger than we take: refused, not cut
  };

  std::string first;
  if (!readProperty(first, type))
  {
    return false;
  }
  if (type != x.incr)
  {
    bytes = std::move(first);
    return true;
  }
  // Incremental transfer: deleting the property asked for the first chunk;
  // each chunk arrives as a new value, and an empty one ends the transfer.
  xcb_flush(x.c);
  std::string all;
  for (;;)
  {
    xcb_generic_event_t* ev = x.waitFor(
        [&](const xcb_generic_event_t* pe)
        {
          if ((pe->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
          {
            return false;
          }
          auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(pe);
          return p->window == x.window && p->atom == property && p->state == XCB_PROPERTY_NEW_VALUE;
        },
        Clock::now() + kReplyTimeout);
    if (ev == nullptr)
    {
      return false;
    }
    std::free(ev);
    std::string chunk;
    if (!readProperty(chunk, type))
    {
      return false;
    }
    xcb_flush(x.c);
    if (chunk.empty())
    {
      break;
    }
    if (all.size() + chunk.size() > kMaxPastedBytes)
    {
      return false;
    }
    all += chunk;
  }
  bytes = std::move(all);
  return true;
}

}  // namespace

bool setClipboardText(const std::string& text)
{
  if (!haveDisplay())
  {
    return false;
  }
  return ClipboardOwner::instance().set(text);
}

bool getClipboardText(std::string& text)
{
  if (!haveDisplay())
  {
    return false;
  }
  XConnection x;
  if (!x.open())
  {
    return false;
  }
  const xcb_window_t owner = x.selectionOwner();
  if (owner == XCB_NONE)
  {
    return false;
  }
  if (ClipboardOwner::instance().ownText(owner, text))
  {
    return true;
  }
  std::string bytes;
  xcb_atom_t type = XCB_NONE;
  if (requestSelection(x, x.utf8, bytes, type))
  {
    text = type == XCB_ATOM_STRING ? latin1ToUtf8(bytes) : bytes;
    return true;
  }
  if (requestSelection(x, XCB_ATOM_STRING, bytes, type))
  {
    text = type == XCB_ATOM_STRING ? latin1ToUtf8(bytes) : bytes;
    return true;
  }
  return false;
}
