#pragma once
#include <QString>

// A server tag as an administrator typed it turned into a slug: lower case, common accents
// folded (é -> e), every run of other characters one "-", no dash at either end, at most 24
// characters. "" when fewer than 2 characters remain.
QString normalizeTag(const QString &input);
