#pragma once
// The counts the server discovery screen shows beside its filters.
#include <QList>
#include <QString>

#include "core/base/json_fwd.h"

// A discovery category and the number of listed servers in it.
class CategoryFacet
{
public:
    static CategoryFacet fromJson(const Json &object);
    const QString &slug() const { return m_slug; }
    qint64 count() const { return m_count; }

private:
    QString m_slug;
    qint64 m_count = 0;
};

// One of the most used tags and its number of servers.
class TagFacet
{
public:
    static TagFacet fromJson(const Json &object);
    const QString &tag() const { return m_tag; }
    qint64 count() const { return m_count; }

private:
    QString m_tag;
    qint64 m_count = 0;
};

class DiscoveryFacets
{
public:
    static DiscoveryFacets fromJson(const Json &object);
    qint64 officialTotal() const { return m_officialTotal; }
    const QList<CategoryFacet> &categories() const { return m_categories; }
    const QList<TagFacet> &topTags() const { return m_topTags; }

private:
    qint64 m_officialTotal = 0;
    QList<CategoryFacet> m_categories;
    QList<TagFacet> m_topTags;
};
