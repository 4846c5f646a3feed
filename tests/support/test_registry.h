#ifndef VEBRIN_TESTS_SUPPORT_TEST_REGISTRY_H
#define VEBRIN_TESTS_SUPPORT_TEST_REGISTRY_H
// Registers a QtTest class with the area's shared main. Use once per class, after its definition:
//   VEBRIN_TEST(TestApiClient)
#include <QObject>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

struct Registered
{
    const char *name;
    std::function<std::unique_ptr<QObject>()> make;
};

std::vector<Registered> &registry();

// A helper program inside the test executable, for tests that need a second process (one they
// kill, for instance): "<test executable> -child <name> <arguments...>" runs it instead of tests.
struct Child
{
    const char *name;
    std::function<int(const QStringList &arguments)> run;
};
std::vector<Child> &children();

struct ChildRegistrar
{
    ChildRegistrar(const char *name, std::function<int(const QStringList &)> run)
    {
        children().push_back({name, std::move(run)});
    }
};

struct Registrar
{
    Registrar(const char *name, std::function<std::unique_ptr<QObject>()> make)
    {
        registry().push_back({name, std::move(make)});
    }
};

} // namespace testsupport

#define VEBRIN_TEST(Class)                                                                                   \
    static const testsupport::Registrar vebrinRegistrar_##Class(#Class, [] { return std::make_unique<Class>(); });

#define VEBRIN_TEST_CHILD(name, function) static const testsupport::ChildRegistrar vebrinChild_##name(#name, function);

// A class that needs an outside service; tests/CMakeLists.txt runs it in its own environment.
#define VEBRIN_TEST_INTEGRATION(Class) VEBRIN_TEST(Class)

#endif // VEBRIN_TESTS_SUPPORT_TEST_REGISTRY_H
