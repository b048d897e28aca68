// A notification that components subscribe to, such as the slingshot's BirdThrown.
// Subscriptions are keyed by their subscriber, so a subscriber can remove its earlier
// subscription before adding it again and is then called exactly once per raise.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace tw {

struct EventArgs {};

template <class Sender>
class Event {
 public:
  using Handler = std::function<void(Sender* sender, const EventArgs& args)>;
  void Add(const void* subscriber, Handler handler) { handlers_.push_back({subscriber, std::move(handler)}); }
  void Remove(const void* subscriber) {
    std::erase_if(handlers_, [&](const Entry& e) { return e.subscriber == subscriber; });
  }
  bool HasSubscribers() const { return !handlers_.empty(); }
  std::size_t Count() const { return handlers_.size(); }
  void Raise(Sender* sender) const {
    const auto copy = handlers_;  // a handler may unsubscribe while we call
    for (const auto& e : copy) e.handler(sender, EventArgs{});
  }

 private:
  struct Entry {
    const void* subscriber;
    Handler handler;
  };
  std::vector<Entry> handlers_;
};

}  // namespace tw
