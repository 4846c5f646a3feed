// The heap's bound on retention: threads that each take and free a block of megabytes while the
// others still run (a player's or a decoder's buffers, each on a thread of its own) leave nothing
// of those blocks held once they are freed.
#include <QtTest>

#include <barrier>
#include <cstring>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/base/heap.h"
#include "test_registry.h"

namespace {

constexpr int kThreads = 6;
constexpr std::size_t kMiB = 1024 * 1024;

#if defined(__GLIBC__)
// What the allocator holds from the system: its heaps and its separately mapped blocks.
std::size_t heldBytes()
{
    const struct mallinfo2 m = mallinfo2();
    return m.arena + m.hblkhd;
}
#endif

void takeAndFree(std::size_t bytes)
{
    auto *block = static_cast<char *>(std::malloc(bytes));
    QVERIFY(block);
    std::memset(block, 1, bytes);
    std::free(block);
}

} // namespace

class TestHeap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void freedBlocksOfLiveThreadsAreGivenBack_data()
    {
        QTest::addColumn<int>("blockMiB");
        // Smaller blocks first: the threads of a later row take over the heaps of an earlier one's,
        // which a smaller block would fit in.
        QTest::newRow("4 MB picture frames") << 4;
        QTest::newRow("a player's 10 MB buffers") << 10;
    }
    void freedBlocksOfLiveThreadsAreGivenBack()
    {
#if !defined(__GLIBC__)
        QSKIP("the bound is the GNU allocator's");
#else
        QFETCH(int, blockMiB);
        const std::size_t block = std::size_t(blockMiB) * kMiB;
        heap::boundRetention();
        // A larger block freed first: unbounded, the allocator would take its size as the new
        // bound and serve the smaller blocks from each thread's own heap.
        takeAndFree(2 * block);
        const std::size_t before = heldBytes();
        std::size_t during = 0;
        std::barrier freed(kThreads + 1);
        std::barrier measured(kThreads + 1);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&] {
                takeAndFree(block);
                freed.arrive_and_wait();
                // Alive until the count is taken: a finished thread's heap goes to the next one.
                measured.arrive_and_wait();
            });
        freed.arrive_and_wait();
        during = heldBytes();
        measured.arrive_and_wait();
        for (std::thread &t : threads)
            t.join();
        // Each new thread's heap starts with a small reserve; none keeps its block.
        const std::size_t grown = during > before ? during - before : 0;
        QVERIFY2(grown < block, qPrintable(QStringLiteral("%1 MB held after %2 threads freed %3 MB each")
                                               .arg(double(grown) / double(kMiB), 0, 'f', 1)
                                               .arg(kThreads)
                                               .arg(blockMiB)));
#endif
    }
};

VEBRIN_TEST(TestHeap)
#include "heap_test.moc"
