#include "platform/fs/answer_moment.h"

#include <atomic>

namespace qv::answer_moment {
namespace {

std::atomic<std::uint64_t> next_number{1};
thread_local int depth = 0;
thread_local std::uint64_t number = 0;

}  // namespace

Hold::Hold() {
    if (depth++ == 0)
        number = next_number++;
}

Hold::~Hold() {
    if (--depth == 0)
        number = 0;
}

std::uint64_t current() {
    return number;
}

void entries_changed() {
    if (depth > 0)
        number = next_number++;
}

}  // namespace qv::answer_moment
