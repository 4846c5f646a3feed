#include "core/models/discovery_facets.h"

#include "core/base/json.h"
#include "core/models/record_rules.h"

CategoryFacet CategoryFacet::fromJson(const Json &object)
{
    CategoryFacet f;
    f.m_slug = rules::text(object, "slug", {});
    f.m_count = rules::integer(object, "count", 0);
    return f;
}

TagFacet TagFacet::fromJson(const Json &object)
{
    TagFacet f;
    f.m_tag = rules::text(object, "tag", {});
    f.m_count = rules::integer(object, "count", 0);
    return f;
}

DiscoveryFacets DiscoveryFacets::fromJson(const Json &object)
{
    DiscoveryFacets f;
    // Checked for their kind, not kept.
    rules::integer(object, "online_total");
    rules::integer(object, "total");
    f.m_officialTotal = rules::integer(object, "official_total", 0);
    f.m_categories = rules::recordList<CategoryFacet>(object, "categories");
    f.m_topTags = rules::recordList<TagFacet>(object, "top_tags");
    return f;
}
