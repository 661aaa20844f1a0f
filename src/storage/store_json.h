#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/doc_store.h"
#include "storage/segment_store.h"
#include "storage/usage_store.h"

namespace dravik {

// The compact JSON replies of the store commands: members in declaration order, `data` in the
// canonical form (keys in ascending byte order), an absent document as null.
std::string doc_json(const Doc& doc);
std::string doc_json(const std::optional<Doc>& doc);
std::string docs_json(const std::vector<Doc>& docs);
std::string segments_json(const std::vector<Segment>& segments);
std::string usage_summary_json(const UsageSummary& summary);

void append_doc_json(std::string& out, const Doc& doc);
void append_segment_json(std::string& out, const Segment& segment);
void append_usage_row_json(std::string& out, const UsageRow& row);

}  // namespace dravik
