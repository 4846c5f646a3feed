#pragma once
// Open-source notices: the licence texts of what ships with the program, registered at start-up
// and read only when the licence page asks for them.
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

struct LicenseEntry
{
    QStringList packages;
    QStringList paragraphs;
};

class LicenseRegistry
{
public:
    // A lazy source: runs only when the notices are collected.
    using Source = std::function<QCoro::Task<QList<LicenseEntry>>()>;

    void addSource(Source source);
    int sourceCount() const { return int(m_sources.size()); }
    // Every source's entries, in the order the sources were added. A source that fails is
    // logged and left out.
    QCoro::Task<QList<LicenseEntry>> collect() const;

private:
    friend void registerAppLicenses(LicenseRegistry &registry);

    std::vector<Source> m_sources;
    bool m_appNoticesAdded = false;
};

// One notice: the name shown on the licence page and the asset holding its text.
struct AppNotice
{
    QString name;
    QString asset;
};

// The notices that ship with the program, in the order the licence page lists them.
const QList<AppNotice> &appNotices();

// Registers every notice of `appNotices()` once in `registry` as a lazy source; later calls do
// nothing.
void registerAppLicenses(LicenseRegistry &registry);

// The text of an asset ("assets/legal/GPL-3.0.txt"), read off the UI thread and split into one
// paragraph per line. Throws std::runtime_error when the asset is missing or empty.
QCoro::Task<QStringList> loadNoticeParagraphs(QString asset);
