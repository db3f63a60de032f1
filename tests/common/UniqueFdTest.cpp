// The one descriptor holder: it moves and never copies, so a descriptor is closed exactly once;
// the loops write and read every byte.
#include "common/UniqueFd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <type_traits>
#include <unistd.h>

namespace {

// Checked at compile time: a holder cannot be copied, so no two holders close the same descriptor,
// and a move may not throw.
static_assert(!std::is_copy_constructible_v<zumo::TUniqueFd>);
static_assert(!std::is_copy_assignable_v<zumo::TUniqueFd>);
static_assert(std::is_nothrow_move_constructible_v<zumo::TUniqueFd>);

bool IsOpenDescriptor(int AFd) {
    // F_GETFD fails with -1 when the descriptor is no longer open, which shows whether a close
    // took place.
    return ::fcntl(AFd, F_GETFD) != -1;
}

TEST(UniqueFd, MovesOwnershipAndClosesOnce) {
    // Moving by construction and by assignment passes the descriptor on and leaves the source not
    // open. The descriptor stays open until the last holder leaves the block.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const int readEnd = fds[0];
    {
        zumo::TUniqueFd first(readEnd);
        zumo::TUniqueFd second(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(second.Get(), readEnd);
        zumo::TUniqueFd third;
        third = std::move(second);
        EXPECT_FALSE(second.IsOpen());
        EXPECT_TRUE(IsOpenDescriptor(readEnd));
    }
    EXPECT_FALSE(IsOpenDescriptor(readEnd));

    zumo::TUniqueFd writeEnd(fds[1]);
    // Release hands the descriptor back without closing it, after which a new holder can close it.
    const int released = writeEnd.Release();
    EXPECT_FALSE(writeEnd.IsOpen());
    EXPECT_TRUE(IsOpenDescriptor(released));
    EXPECT_TRUE(zumo::TUniqueFd(released).Close());
    EXPECT_FALSE(IsOpenDescriptor(released));
}

TEST(UniqueFd, LoopsMoveEveryByte) {
    char name[] = "/tmp/zumo-fd-XXXXXX";
    zumo::TUniqueFd fd(::mkstemp(name));
    ASSERT_TRUE(fd.IsOpen());
    ::unlink(name);
    // The text is large so that a single system call might move only part of it, which WriteAll
    // and ReadFull must carry on through.
    const std::string text(300000, 'x');
    ASSERT_TRUE(zumo::WriteAll(fd.Get(), text.data(), text.size()));
    ASSERT_TRUE(zumo::PWriteAll(fd.Get(), "abc", 3, 10));
    ASSERT_EQ(::lseek(fd.Get(), 0, SEEK_SET), 0);
    std::string back(text.size() + 5, '\0');
    // Asking for five bytes more than the file holds returns just the bytes present. The "abc"
    // from PWriteAll sits at offset 10.
    EXPECT_EQ(zumo::ReadFull(fd.Get(), back.data(), back.size()), ssize_t(text.size()));
    EXPECT_EQ(back.substr(8, 7), "xxabcxx");
    // An invalid descriptor gives -1 from ReadFull and false from WriteAll.
    EXPECT_EQ(zumo::ReadFull(-1, back.data(), 1), -1);
    EXPECT_FALSE(zumo::WriteAll(-1, "a", 1));
}

} // namespace
