// Heap-allocation counting for the benchmarks: replaces the global operator new/delete
// (include this header in exactly one source file of a benchmark program), counts every
// call, and while sampling is on keeps the call stacks of the allocations so a report can
// name the functions they come from.
//
//   benchalloc::Window w;          // counts from here
//   ... frames ...
//   long n = w.News();             // operator new calls since
//   benchalloc::StartSampling();   ... frames ...   benchalloc::StopSampling();
//   benchalloc::PrintSites(stdout, "engine frame");
#pragma once

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace benchalloc {

inline std::atomic<long> g_news{0};

constexpr int kMaxFrames = 20;
constexpr int kMaxSamples = 4096;
struct Sample {
  void* frames[kMaxFrames];
  int depth;
  std::size_t bytes;
};
inline Sample g_samples[kMaxSamples];
inline std::atomic<int> g_sampleCount{0};
inline std::atomic<long> g_sampledNews{0};  // allocations seen while sampling (kept or not)
inline std::atomic<bool> g_sampling{false};
inline thread_local bool t_inside = false;

inline void Note(std::size_t bytes) {
  g_news.fetch_add(1, std::memory_order_relaxed);
  if (!g_sampling.load(std::memory_order_relaxed) || t_inside) return;
  t_inside = true;
  g_sampledNews.fetch_add(1, std::memory_order_relaxed);
  const int slot = g_sampleCount.fetch_add(1, std::memory_order_relaxed);
  if (slot < kMaxSamples) {
    Sample& s = g_samples[slot];
    s.depth = backtrace(s.frames, kMaxFrames);
    s.bytes = bytes;
  }
  t_inside = false;
}

inline void* Allocate(std::size_t n) {
  Note(n);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

inline void* AllocateAligned(std::size_t n, std::size_t align) {
  Note(n);
  const std::size_t a = std::max(align, sizeof(void*));
  if (void* p = std::aligned_alloc(a, (std::max<std::size_t>(n, 1) + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}

// Operator new calls between construction and News().
class Window {
 public:
  Window() : start_(g_news.load()) {}
  long News() const { return g_news.load() - start_; }

 private:
  long start_;
};

// `fresh`: forget the samples kept so far.
inline void StartSampling(bool fresh = true) {
  static const bool warm = [] {
    void* frames[4];
    return backtrace(frames, 4) > 0;  // the first call loads the unwinder (which allocates)
  }();
  (void)warm;
  if (fresh) {
    g_sampleCount = 0;
    g_sampledNews = 0;
  }
  g_sampling = true;
}
inline void StopSampling() { g_sampling = false; }
inline long SampledNews() { return g_sampledNews.load(); }

// A point to go back to: the samples taken after it can be dropped (a frame that turned
// out not to belong to the measured kind).
struct Mark {
  int samples;
  long news;
};
inline Mark SampleMark() { return {g_sampleCount.load(), g_sampledNews.load()}; }
inline void SampleRewind(Mark m) {
  g_sampleCount = m.samples;
  g_sampledNews = m.news;
}

namespace detail {

struct Symbol {
  std::uintptr_t address;
  std::string name;
};

// The program's own functions, from its symbol table (`nm`), for addresses dladdr cannot
// name (functions not exported dynamically).
inline const std::vector<Symbol>& ProgramSymbols() {
  static std::vector<Symbol> symbols = [] {
    std::vector<Symbol> out;
    char exe[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return out;
    const std::string cmd = std::string("nm -C --defined-only '") + exe + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char line[8192];
    while (std::fgets(line, sizeof line, p)) {
      char* end = nullptr;
      const unsigned long long a = std::strtoull(line, &end, 16);
      if (end == line || !end || end[0] != ' ' || !end[1] || end[2] != ' ') continue;
      const char kind = end[1];
      if (kind != 't' && kind != 'T' && kind != 'W' && kind != 'w') continue;
      std::string name(end + 3);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      out.push_back({static_cast<std::uintptr_t>(a), std::move(name)});
    }
    pclose(p);
    std::sort(out.begin(), out.end(), [](const Symbol& x, const Symbol& y) { return x.address < y.address; });
    return out;
  }();
  return symbols;
}

inline std::string Shorten(std::string s, std::size_t limit = 150) {
  if (s.size() > limit) s = s.substr(0, limit - 3) + "...";
  return s;
}

inline std::string NameOf(void* returnAddress) {
  // A return address points after the call; look up the call itself.
  void* at = static_cast<char*>(returnAddress) - 1;
  Dl_info info{};
  if (dladdr(at, &info) && info.dli_sname) {
    int status = 0;
    char* d = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = status == 0 && d ? d : info.dli_sname;
    std::free(d);
    return Shorten(name);
  }
  if (info.dli_fbase) {
    // The program itself: the module holding this very function.
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&ProgramSymbols), &self);
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(at) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    if (info.dli_fbase == self.dli_fbase) {
      const auto& syms = ProgramSymbols();
      auto it = std::upper_bound(syms.begin(), syms.end(), offset,
                                 [](std::uintptr_t a, const Symbol& s) { return a < s.address; });
      if (it != syms.begin()) return Shorten(std::prev(it)->name);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "+0x%zx", static_cast<std::size_t>(offset));
    const char* file = info.dli_fname ? std::strrchr(info.dli_fname, '/') : nullptr;
    return std::string(file ? file + 1 : "?") + buf;
  }
  return "?";
}

inline bool IsPlumbing(const std::string& name) {
  return name.find("benchalloc::") != std::string::npos || name.rfind("operator new", 0) == 0 ||
         name.find("__gnu_cxx::new_allocator") != std::string::npos ||
         name.find("std::allocator_traits") != std::string::npos || name.find("__new_allocator") != std::string::npos;
}

}  // namespace detail

// Prints the sampled allocation sites, most frequent first: for each, the count, the sizes
// and the first `depth` named callers above operator new.
inline void PrintSites(std::FILE* out, const char* what, int depth = 6, int maxSites = 12) {
  const int n = std::min(g_sampleCount.load(), kMaxSamples);
  std::fprintf(out, "allocation sites (%s): %ld allocation(s), %d sampled\n", what, g_sampledNews.load(), n);
  std::map<std::vector<std::string>, std::pair<int, std::vector<std::size_t>>> sites;
  for (int i = 0; i < n; ++i) {
    std::vector<std::string> stack;
    for (int f = 0; f < g_samples[i].depth && static_cast<int>(stack.size()) < depth; ++f) {
      std::string name = detail::NameOf(g_samples[i].frames[f]);
      if (stack.empty() && detail::IsPlumbing(name)) continue;
      stack.push_back(std::move(name));
    }
    auto& site = sites[stack];
    ++site.first;
    if (site.second.size() < 4 &&
        std::find(site.second.begin(), site.second.end(), g_samples[i].bytes) == site.second.end())
      site.second.push_back(g_samples[i].bytes);
  }
  std::vector<std::pair<int, const std::vector<std::string>*>> order;
  std::map<const std::vector<std::string>*, const std::vector<std::size_t>*> sizes;
  for (auto& [stack, v] : sites) {
    order.push_back({v.first, &stack});
    sizes[&stack] = &v.second;
  }
  std::sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first > b.first; });
  int shown = 0;
  for (auto& [count, stack] : order) {
    if (shown++ >= maxSites) break;
    std::string bytes;
    for (std::size_t b : *sizes[stack]) bytes += (bytes.empty() ? "" : ",") + std::to_string(b);
    std::fprintf(out, "  %d x (%s bytes)\n", count, bytes.c_str());
    for (const std::string& f : *stack) std::fprintf(out, "      %s\n", f.c_str());
  }
}

}  // namespace benchalloc

void* operator new(std::size_t n) { return benchalloc::Allocate(n); }
void* operator new[](std::size_t n) { return benchalloc::Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return benchalloc::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return benchalloc::Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) {
  return benchalloc::AllocateAligned(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
  return benchalloc::AllocateAligned(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
