// A key check allocates no memory: neither through the host allocator nor
// through operator new or malloc. This test program replaces the global
// operator new, and counts malloc through the sanitizer's hooks when it runs
// under AddressSanitizer or through glibc's own entry points otherwise.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/reliability/example_board.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUILLETS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUILLETS_ASAN 1
#endif
#endif

#ifdef QUILLETS_ASAN
// The sanitizer runtime's hooks, declared here because not every compiler
// ships the header that declares them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> newCalls{0};
std::atomic<long> mallocCalls{0};

void* CountedNew(std::size_t size) {
  if (counting) ++newCalls;
  void* block = std::malloc(size == 0 ? 1 : size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

void* operator new(std::size_t size) { return CountedNew(size); }
void* operator new[](std::size_t size) { return CountedNew(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#ifdef QUILLETS_ASAN
namespace {
void MallocHook(const volatile void*, size_t) {
  if (counting) ++mallocCalls;
}
void FreeHook(const volatile void*) {}
[[maybe_unused]] const int kHooks = __sanitizer_install_malloc_and_free_hooks(MallocHook, FreeHook);
}  // namespace
#else
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
  if (counting) ++mallocCalls;
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  if (counting) ++mallocCalls;
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  if (counting) ++mallocCalls;
  return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}
#endif

namespace reliability {
namespace {

class NoAllocationTest : public BoardTest {};

// Every user against every Quillet of the example board, nested checks and
// all, with the trace off and nothing to report.
TEST_F(NoAllocationTest, KeyChecksOfTheExampleBoard) {
  EnterExampleBoard();
  PrepareBoard();
  _INIT__QL();
  const std::vector<std::string> names = RegistryNames();
  ASSERT_FALSE(names.empty());
  std::vector<std::string> keys;
  for (const std::string& name : names) keys.push_back("QL_" + name);
  HostClearRecords();

  // The counters must see allocations at all. The probes are kept in
  // volatiles so that an optimiser cannot drop the allocations (clang drops
  // an unused malloc and free pair, or new and delete, at -O3).
  counting = true;
  void* volatile probe = std::malloc(8);
  int* volatile number = new int(1);
  counting = false;
  delete number;
  std::free(probe);
  ASSERT_GE(mallocCalls.load(), 1);
  ASSERT_EQ(newCalls.load(), 1);
  mallocCalls = 0;
  newCalls = 0;

  std::string answers;
  std::vector<std::string> allocating;  // "user key" of every check that allocated
  for (int16_t user = 0; user < HostUserCount(); ++user) {
    for (const std::string& key : keys) {
      const long hostAllocs = HostAllocCount();
      newCalls = 0;
      mallocCalls = 0;
      counting = true;
      const int answer = HostCheckKey(user, key.c_str());
      counting = false;
      answers += answer != 0 ? '1' : '0';
      if (HostAllocCount() != hostAllocs || newCalls != 0 || mallocCalls != 0)
        allocating.push_back(std::to_string(user) + " " + key);
    }
  }
  ASSERT_TRUE(HostAuditLog().empty()) << "the checks reported something, so the host recorded it";
  EXPECT_TRUE(allocating.empty()) << ::testing::PrintToString(allocating);
  EXPECT_NE(answers.find('1'), std::string::npos);
  EXPECT_NE(answers.find('0'), std::string::npos);
}

}  // namespace
}  // namespace reliability
