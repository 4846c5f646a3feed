#include "core/base/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "core/context/app_context.h"

Preferences::Preferences(QString filePath) : m_path(std::move(filePath)) { reload(); }

std::optional<Json> Preferences::value(const QString &key) const
{
    auto it = m_data.find(key.toStdString());
    if (it == m_data.end())
        return std::nullopt;
    return *it;
}

std::optional<QString> Preferences::string(const QString &key) const
{
    auto v = value(key);
    return v ? json::text(*v) : std::nullopt;
}

bool Preferences::flag(const QString &key) const
{
    auto v = value(key);
    return v && v->is_boolean() && v->get<bool>();
}

bool Preferences::contains(const QString &key) const { return m_data.contains(key.toStdString()); }

QStringList Preferences::keys() const
{
    QStringList out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

bool Preferences::setValue(const QString &key, const Json &value)
{
    Json next = m_data;
    next[key.toStdString()] = value;
    if (!save(next))
        return false;
    m_data = std::move(next);
    return true;
}

bool Preferences::remove(const QString &key)
{
    if (!contains(key))
        return true;
    Json next = m_data;
    next.erase(key.toStdString());
    if (!save(next))
        return false;
    m_data = std::move(next);
    return true;
}

bool Preferences::reload()
{
    QFile file(m_path);
    if (!file.exists()) {
        m_data = Json::object();
        return true;
    }
    if (!file.open(QIODevice::ReadOnly))
        return false;
    auto parsed = json::parse(file.readAll());
    if (!parsed || !parsed->is_object())
        return false;
    m_data = std::move(*parsed);
    return true;
}

bool Preferences::save(const Json &data)
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(json::dump(data));
    return file.commit();
}

QString Preferences::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.json");
}

Preferences &Preferences::instance() { return AppContext::current().preferences(); }

void Preferences::setInstance(std::shared_ptr<Preferences> prefs) { AppContext::current().setPreferences(std::move(prefs)); }
