#pragma once
// The people directory on the central service: facet counts, the listing, the catalogue of
// questionnaire answers, the user's own listing and its visibility, and hiding people from one's
// results. It keeps no state; every call returns its fallback in offgrid mode and on failure.
// One per session context.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/person.h"

class ApiClients;
class AppModeState;
class WornCosmetics;

// The wire name of a facet ("lang", "game", "interest") and back; none for an unknown name.
QString facetWireName(Facet facet);
std::optional<Facet> facetFromWire(const QString &text);
// The glyph of a facet in the directory's filter strip.
QString facetIcon(Facet facet);

struct FacetOption
{
    Facet facet = Facet::lang;
    QString slug;
    QString label;
    qint64 count = 0;

    // None when "facet" is no known wire name (or the value is no object).
    static std::optional<FacetOption> fromJson(const Json &object);
};

struct MyListing
{
    bool listed = false;
    bool visible = true;
    PersonAnswers answers;

    static MyListing fromJson(const Json &object);
    MyListing copyWith(bool visibleValue) const
    {
        MyListing copy = *this;
        copy.visible = visibleValue;
        return copy;
    }
};

struct PeoplePage
{
    QList<Person> people;
    qint64 total = 0;
};

class PeopleService
{
public:
    static constexpr int kPageSize = 48;

    // All of one session but the application's parts; `owner` is the session, whose end stops
    // what still runs.
    PeopleService(ApiClients &api, const AppModeState &mode, WornCosmetics &cosmetics, QObject &owner)
        : m_api(api), m_mode(mode), m_cosmetics(cosmetics), m_owner(owner)
    {}

    // The readers of the replies: throw RecordParseError for a person or an answer of the wrong
    // shape (the call then gives its fallback); a page keeps at most kPageSize people, a catalogue
    // at most `limit` entries; an option of an unknown facet is dropped.
    static PeoplePage readPage(const Json &reply);
    static QList<FacetOption> readFacets(const Json &reply);
    static QList<Answer> readCatalogue(const Json &reply, int limit);

    QCoro::Task<QList<FacetOption>> facets();
    QCoro::Task<PeoplePage> list(QString query, QStringList langs, QStringList games, QStringList interests);
    QCoro::Task<QList<Answer>> catalogue(Facet facet, int limit, QString query = QString());
    QCoro::Task<MyListing> loadMine();
    // As loadMine, but none when the listing could not be read (offgrid: the default listing), so
    // that a failed load is never taken for "not listed".
    QCoro::Task<std::optional<MyListing>> tryLoadMine();
    // None without a language (nothing is sent) and on failure.
    QCoro::Task<std::optional<MyListing>> saveMine(PersonAnswers answers);
    QCoro::Task<bool> setVisible(bool visible);
    QCoro::Task<bool> hide(QString userId);
    QCoro::Task<bool> unhide(QString userId);

private:
    ApiClients &m_api;
    const AppModeState &m_mode;
    WornCosmetics &m_cosmetics;
    QObject &m_owner;
};
