#pragma once
// The link rules of the message markup: whether a masked link's label misleads about its target,
// and where a bare link found in text ends.
#include <QString>

namespace markup {

// Whether a masked link's label names a host other than its target's (or the target has no
// host). Hosts compare in lower case without a leading "www."; a label naming no host never
// misleads.
bool maskedLabelMisleads(const QString &label, const QString &target);

// The link without trailing ". , ; : ! ?" and without closing ")", "]" or "}" that have no
// opener left in it; a link that would be trimmed to nothing is returned as it is.
QString urlWithoutTrailingPunctuation(const QString &link);

} // namespace markup
