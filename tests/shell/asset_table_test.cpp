/*
 * Exercises the path from a request to bytes: percent_decode and the fallback order choose a key,
 * brotli_decode unpacks its stream, and serve_asset returns the body with its content type and
 * page mark. Most tests build a small table in memory through Fixture, compressing the files as
 * they go. The last test instead compares the embedded table with the files on disk, so it depends
 * on the folder being unchanged since the build.
 */
#include "shell/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/embedded_assets.h"

namespace dravik {
namespace {

std::string brotli(std::string_view plain) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 16, '\0');
  // The encoder reads size as the room available and overwrites it with the number of bytes
  // written.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(9, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                    reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  // Without this cut the unused zero bytes would stay behind the stream, and brotli_decode refuses
  // bytes after the end.
  out.resize(size);
  return out;
}

// A table whose keys and streams live as long as the fixture.
struct Fixture {
  // Appending to a deque leaves references to its existing elements valid, so k and d below hold
  // while more files are added. A growing vector would move its strings.
  std::deque<std::string> storage;
  std::unique_ptr<AssetTable> table;

  explicit Fixture(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<AssetEntry> entries;
    for (const auto& [key, stream] : files) {
      const std::string& k = storage.emplace_back(key);
      const std::string& d = storage.emplace_back(stream);
      entries.push_back({k, d});
    }
    table = std::make_unique<AssetTable>(entries, std::vector<std::string>{"'sha256-global'"},
                                         std::map<std::string, std::vector<std::string>, std::less<>>{
                                             {"/index.html", {}}, {"/inline.html", {"'sha256-inline'"}}});
  }
};

Fixture site() {
  // Two entries carry bad streams on purpose: "/damaged.js" is a whole stream with extra bytes
  // behind it, and "/truncated.js" keeps just the first ten bytes of its stream.
  return Fixture({{"/index.html", brotli("<!doctype html><p>page</p>")},
                  {"/assets/app.js", brotli("console.log(1)")},
                  {"/assets/style.css", brotli(std::string(40000, 'a'))},
                  {"/docs.html", brotli("<p>docs</p>")},
                  {"/guide/index.html", brotli("<p>guide</p>")},
                  {"/a b.txt", brotli("spaced")},
                  {"/damaged.js", brotli("whole")+"junk"},
                  {"/truncated.js", brotli(std::string(5000, 'x')).substr(0, 10)}});
}

TEST(ShellAssetTable, RequestPathsMapToFilesByTheFallbackOrder) {
  Fixture fixture = site();
  struct Case {
    std::string path;
    std::string key;
  };
  // A path is tried as written, then with ".html" ("/docs"), then as a folder ("/guide"), and ends
  // at "/index.html". Escapes are decoded before the lookup, so "/%61ssets/app.js" finds
  // "/assets/app.js". An entry whose stream does not decode counts as missing and falls through to
  // the page as well.
  const Case cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/assets/", "/index.html"},
      {"/no/such/file", "/index.html"},
      {"/a%20b.txt", "/a b.txt"},
      {"/%61ssets/app.js", "/assets/app.js"},
      {"/assets/%zz", "/index.html"},
      {"/../index.html", "/index.html"},
      {"/damaged.js", "/index.html"},
      {"/truncated.js", "/index.html"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(*fixture.table, c.path);
    ASSERT_TRUE(served.ok()) << c.path;
    EXPECT_EQ(served.value().key, c.key) << c.path;
  }
}

TEST(ShellAssetTable, ServesPlainBytesWithTheirTypeAndMarksPages) {
  Fixture fixture = site();
  auto css = serve_asset(*fixture.table, "/assets/style.css");
  ASSERT_TRUE(css.ok());
  EXPECT_EQ(css.value().body, std::string(40000, 'a'));  // larger than one 4096-byte chunk
  EXPECT_EQ(css.value().content_type, "text/css; charset=utf-8");
  EXPECT_FALSE(css.value().is_page);
  auto page = serve_asset(*fixture.table, "/");
  ASSERT_TRUE(page.ok());
  EXPECT_TRUE(page.value().is_page);
  EXPECT_EQ(page.value().content_type, "text/html; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/x.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.unknown"), "application/octet-stream");
}

TEST(ShellAssetTable, WithoutAPageEveryMissIsNotFound) {
  // With no "/index.html" in the table the last fallback has nothing to serve, so the miss becomes
  // an error that quotes the request path.
  Fixture fixture({{"/app.js", brotli("x")}});
  auto served = serve_asset(*fixture.table, "/missing");
  ASSERT_FALSE(served.ok());
  EXPECT_EQ(served.error().message(), "Not found: /missing");
}

TEST(ShellAssetTable, DamagedStreamsDecodeToNothing) {
  const std::string whole = brotli("hello, world");
  EXPECT_EQ(brotli_decode(whole), "hello, world");
  EXPECT_EQ(brotli_decode(""), std::nullopt);
  EXPECT_EQ(brotli_decode(whole + "x"), std::nullopt);          // bytes after the stream
  // One missing byte at the end means the decoder never sees the stream finish; the part already
  // decoded must not be returned.
  EXPECT_EQ(brotli_decode(whole.substr(0, whole.size() - 1)), std::nullopt);
  EXPECT_EQ(brotli_decode(std::string(100, '\xff')), std::nullopt);
  const std::string big(1 << 20, 'z');
  EXPECT_EQ(brotli_decode(brotli(big)), big);
}

TEST(ShellAssetTable, ScriptHashesAreGlobalThenPerPage) {
  Fixture fixture = site();
  EXPECT_EQ(fixture.table->script_hashes("/index.html"), std::vector<std::string>{"'sha256-global'"});
  // Global hashes come first, then the page's own. The site stores no "/inline.html" file, so this
  // also shows that the hash lookup does not depend on an asset entry.
  EXPECT_EQ(fixture.table->script_hashes("/inline.html"),
            (std::vector<std::string>{"'sha256-global'", "'sha256-inline'"}));
  EXPECT_EQ(fixture.table->script_hashes("/unknown.html"), std::vector<std::string>{"'sha256-global'"});
}

TEST(ShellAssetTable, PercentDecodingLeavesBrokenEscapesAlone) {
  EXPECT_EQ(percent_decode("/a%2Fb"), "/a/b");
  // Hex digits work in both cases: 0x41 is "A", and 4a and 4A are both "J". A percent sign without
  // two hex digits after it is kept as plain text.
  EXPECT_EQ(percent_decode("%41%4a%4A"), "AJJ");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%g1"), "%g1");
  // The expected string is built from a length, because a "\0" literal would convert to an empty
  // string.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

std::string read_whole(const std::filesystem::path& path) {
  // Binary mode keeps line endings as they are on disk, which a byte comparison needs.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The build step embeds every file of the interface build (or the stand-in page) unchanged.
TEST(ShellEmbeddedAssets, HoldEveryFileOfTheSourceFolderByteForByte) {
  const std::filesystem::path source = DRAVIK_TEST_SOURCE_DIR;
  std::filesystem::path folder = source / "ui" / "dist";
  if (!std::filesystem::exists(folder / "index.html")) folder = source / "tests" / "fixtures" / "page";
  auto table = embedded_assets();
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // The key is the path below the folder with forward slashes, so assets/app.js in the folder is
    // looked up as "/assets/app.js".
    const std::string key = "/" + std::filesystem::relative(entry.path(), folder).generic_string();
    auto plain = table->get(key);
    ASSERT_TRUE(plain.has_value()) << key << " (the build may predate a change of " << folder << ")";
    EXPECT_EQ(*plain, read_whole(entry.path())) << key;
  }
  // Every file was found above, so equal counts mean the table holds nothing beyond the folder's
  // files.
  EXPECT_EQ(table->entries().size(), files);
  // The page's module script is allowed by its hash.
  auto hashes = table->script_hashes("/index.html");
  // Calling front() on an empty vector is undefined, hence the stop here.
  ASSERT_FALSE(hashes.empty());
  EXPECT_TRUE(hashes.front().starts_with("'sha256-"));
  // A SHA-256 digest is 32 bytes, which is 44 characters in base64. With the 8 characters of
  // 'sha256- (quote included) and the closing quote that makes 53.
  EXPECT_EQ(hashes.front().size(), 53u);
}

}  // namespace
}  // namespace dravik
