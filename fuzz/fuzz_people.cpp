// Arbitrary bytes as the people directory's replies and the records around it: a page of people
// (each person's tagged name, profile map and its facts, the answers shared and not, the
// presence line, the game banner's panels), the facet options (matched and counted), the
// catalogue (games detected from it), my listing, friend requests (the banner's line), a staff
// user and a moderation notice. Readers may only fail by throwing a record error; the rules must
// hold their invariants for any record.
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

#include "core/base/json.h"
#include "core/models/friend.h"
#include "core/models/record_rules.h"
#include "core/models/staff_user.h"
#include "core/people/directory_rules.h"
#include "core/people/profile_facts.h"
#include "core/people/setup_rules.h"
#include "core/services/community/moderation_service.h"
#include "core/services/people_service.h"
#include "fuzz_support.h"

namespace {

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000LL, Qt::UTC);

void person(const Person &p, const PersonAnswers &mine)
{
    (void)p.taggedName();
    const Json profile = p.toProfileJson();
    (void)people::profileShownName(profile);
    (void)people::profileHandle(profile);
    (void)people::publicBirthday(profile);
    (void)people::activityDetailLines(profile);
    (void)people::memberSince(profile, QStringLiteral("en_US"));
    const auto shared = p.sharedWith(mine);
    const auto others = p.notSharedDetailWith(mine);
    if (shared.size() + others.size() != p.answers().total())
        std::abort();
    (void)people::presenceText(p, kNow);
    const QList<people::BannerSegment> segments = people::bannerSegments(p.answers().games());
    if (segments.isEmpty() || segments.size() > people::kMaxBannerGames)
        std::abort();
    double sum = 0;
    for (const people::BannerSegment &s : segments) {
        if (!(s.share > 0) || s.share > 1)
            std::abort();
        sum += s.share;
    }
    if (std::abs(sum - 1) > 1e-9)
        std::abort();
    const QList<people::BannerPanel> panels = people::bannerPanels(segments, 352, 112);
    for (const people::BannerPanel &panel : panels)
        if (panel.labelLeft < 0 || panel.labelRight > 352 || !(panel.width > 0))
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzing::initialise();
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 7;
    const std::optional<Json> reply = json::parse(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    if (!reply)
        return 0;
    try {
        switch (kind) {
        case 0: {
            const PeoplePage page = PeopleService::readPage(*reply);
            if (page.people.size() > PeopleService::kPageSize)
                std::abort();
            const PersonAnswers mine = page.people.isEmpty() ? PersonAnswers() : page.people.first().answers();
            for (const Person &p : page.people)
                person(p, mine);
            break;
        }
        case 1: {
            const QList<FacetOption> options = PeopleService::readFacets(*reply);
            for (const FacetOption &o : options) {
                const QList<FacetOption> found = people::matchingOptions(options, o.label.left(3));
                if (found.size() > options.size())
                    std::abort();
                (void)people::dropdownFooter(o.label, int(found.size()), std::min<int>(int(found.size()), 40));
            }
            break;
        }
        case 2: {
            const QList<Answer> entries = PeopleService::readCatalogue(*reply, 41);
            if (entries.size() > 41)
                std::abort();
            QList<people::Playtime> played;
            QList<QList<Answer>> replies;
            for (const Answer &a : entries) {
                played.append({a.label(), a.weight()});
                replies.append(entries);
            }
            if (people::detectedGames(played, replies).size() > played.size())
                std::abort();
            people::SetupSteps steps(false, PersonAnswers());
            steps.loaded(entries, played, people::detectedGames(played, replies), QStringLiteral("en"));
            for (const Answer &a : entries)
                steps.toggle(people::facetOfStep(int(a.weight() % 3)), a);
            (void)steps.statusLine();
            (void)steps.summary(Facet::game);
            break;
        }
        case 3: {
            const MyListing listing = MyListing::fromJson(*reply);
            (void)listing.answers.total();
            break;
        }
        case 4: {
            QList<Friend> requests;
            if (const Json *list = json::member(*reply, "requests"); list && list->is_array())
                for (const Json &e : *list)
                    requests.append(Friend::fromJson(e));
            (void)people::invitationLine(requests);
            break;
        }
        case 5: {
            const StaffUser user = StaffUser::fromJson(*reply);
            (void)user.servers().size();
            break;
        }
        case 6: {
            const ModerationNotice notice = ModerationNotice::fromJson(*reply);
            (void)notice.isReportOutcome();
            break;
        }
        }
    } catch (const RecordParseError &) {
        return 0; // a record of the wrong shape fails its whole reply, as the services read it
    }
    return 0;
}
