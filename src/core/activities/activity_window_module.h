#pragma once
// The games' web windows as a module of their own, opened when a game's window first opens.
// QtWebEngine and what it brings (Qt Quick and QML, the engine's own network, codec and font
// libraries, and the GL context it makes for the process) are about sixty shared libraries and
// tens of MiB that a program which never opens a game does not need: the program installs a
// ModuleWindowHost as the games' window host, and the file is opened on the first window asked
// for. Opening it maps and relocates those libraries, so that runs on a worker; the windows asked
// for meanwhile wait, in the order asked, and are made on the UI thread once the module's host
// exists. A module that cannot be opened answers every window with none (the game shows no
// window, as in a build without the web engine), and says why once in the log.
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/activities/activity_window.h"
#include "core/base/module_file.h"

namespace activities {

// The module's one exported function: makes the window host whose pages come from `assetsRoot`
// (UTF-8, a resource path such as ":/activities" or a directory) for a program built against
// version `abi`, or returns null with the reason written to `error` (UTF-8, at most `errorSize`
// bytes with its terminating zero).
inline constexpr char kActivityModuleEntry[] = "vebrin_activity_make_host";
// Changes whenever activity_window.h or what it carries changes shape: a module built against
// another version refuses to make its host.
inline constexpr int kActivityModuleAbi = 1;
using ActivityModuleEntry = ActivityWindowHost *(*)(int abi, const char *assetsRoot, char *error,
                                                    std::size_t errorSize);

class ModuleWindowHost final : public ActivityWindowHost
{
public:
    // `path`: the module file, opened on the first window; `assetsRoot`: where its pages come from.
    ModuleWindowHost(QString path, QString assetsRoot);
    ~ModuleWindowHost() override;
    ModuleWindowHost(const ModuleWindowHost &) = delete;
    ModuleWindowHost &operator=(const ModuleWindowHost &) = delete;

    void open(const ActivityWindowConfig &config, Opened opened) override;

    const QString &path() const { return m_file.path(); }
    bool loaded() const { return bool(m_host); }
    // The file is being opened on the worker; the windows asked for meanwhile wait.
    bool loading() const { return m_file.started() && !m_host && !m_failure; }
    // Why the module could not be opened; none while it was not tried or when it opened.
    const std::optional<QString> &loadFailure() const { return m_failure; }

private:
    struct Waiting
    {
        ActivityWindowConfig config;
        Opened opened;
    };

    void opened(QFunctionPointer entry, const std::optional<QString> &loadError);
    void fail(QString reason);

    QString m_assetsRoot;
    std::shared_ptr<ActivityWindowHost> m_host;
    std::optional<QString> m_failure;
    std::vector<Waiting> m_waiting;
    // Never unloaded (the web engine cannot start twice); last, so that it goes first.
    ModuleFile m_file;
};

} // namespace activities
