/*
 * Writes store records as compact JSON by appending to one string. The append functions each write
 * one object, append_array joins such objects into a list, and the functions returning a string
 * combine them into whole replies. Strings go through append_json_string for quoting and escaping,
 * while numbers are written bare.
 */
#include "storage/store_json.h"

#include "core/json.h"

namespace dravik {
namespace {

// The comma goes before every item but the first, so no items give "[]" and two give "[a,b]".
template <typename T, typename Append>
void append_array(std::string& out, const std::vector<T>& items, Append append) {
  out += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    append(out, items[i]);
  }
  out += ']';
}

}  // namespace

void append_doc_json(std::string& out, const Doc& doc) {
  out += "{\"id\":";
  append_json_string(out, doc.id);
  out += ",\"collection\":";
  append_json_string(out, doc.collection);
  out += ",\"data\":";
  // Inserted without quotes or escaping because it is already JSON text; anything else in
  // data_json would break the whole reply.
  out += doc.data_json;
  out += ",\"created_at\":";
  out += std::to_string(doc.created_at);
  out += ",\"updated_at\":";
  out += std::to_string(doc.updated_at);
  out += '}';
}

void append_segment_json(std::string& out, const Segment& segment) {
  out += "{\"id\":";
  out += std::to_string(segment.id);
  out += ",\"session_id\":";
  append_json_string(out, segment.session_id);
  out += ",\"speaker\":";
  append_json_string(out, segment.speaker);
  out += ",\"text\":";
  append_json_string(out, segment.text);
  out += ",\"start_ms\":";
  out += std::to_string(segment.start_ms);
  out += ",\"end_ms\":";
  out += std::to_string(segment.end_ms);
  out += ",\"bookmarked\":";
  out += segment.bookmarked ? "true" : "false";
  out += '}';
}

void append_usage_row_json(std::string& out, const UsageRow& row) {
  out += "{\"model\":";
  append_json_string(out, row.model);
  out += ",\"requests\":";
  out += std::to_string(row.requests);
  out += ",\"input_tokens\":";
  out += std::to_string(row.input_tokens);
  out += ",\"output_tokens\":";
  out += std::to_string(row.output_tokens);
  out += '}';
}

std::string doc_json(const Doc& doc) {
  std::string out;
  append_doc_json(out, doc);
  return out;
}

std::string doc_json(const std::optional<Doc>& doc) {
  // Dereferencing gives a Doc, which picks the overload above, so this does not call itself.
  return doc ? doc_json(*doc) : std::string("null");
}

std::string docs_json(const std::vector<Doc>& docs) {
  // Sized once: a listing can be megabytes, and growing it by doubling copies it again and again.
  std::size_t size = 2;
  // An estimate, not a bound: escaping in an id or collection can lengthen the output, and the
  // string then simply grows.
  for (const Doc& doc : docs)
    size += doc.data_json.size() + doc.id.size() + doc.collection.size() + 80;
  std::string out;
  out.reserve(size);
  append_array(out, docs, append_doc_json);
  return out;
}

std::string segments_json(const std::vector<Segment>& segments) {
  std::string out;
  append_array(out, segments, append_segment_json);
  return out;
}

// Both keys are written even without usage, giving {"all_time":[],"last_30_days":[]}.
std::string usage_summary_json(const UsageSummary& summary) {
  std::string out = "{\"all_time\":";
  append_array(out, summary.all_time, append_usage_row_json);
  out += ",\"last_30_days\":";
  append_array(out, summary.last_30_days, append_usage_row_json);
  out += '}';
  return out;
}

}  // namespace dravik
