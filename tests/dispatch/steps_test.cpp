// Shared command steps that need no database: the sweep gate, the upload file-name header and the
// file-changed notice.
#include <gtest/gtest.h>

#include "channels/swallowed_mentions.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/error_text.hpp"
#include "invoke_helpers.hpp"
#include "wiki/upload_steps.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::channels;
using namespace halvo::wiki;

TEST(SweepGate, AtMostOneSweepPer900Seconds) {
    ManualClock clock;
    SweepGate gate(clock);
    EXPECT_TRUE(gate.try_start());  // the first accepted connection always sweeps
    clock.advance(std::chrono::minutes(4));
    EXPECT_FALSE(gate.try_start());
    clock.advance(std::chrono::minutes(5));
    EXPECT_FALSE(gate.try_start());
    clock.advance(std::chrono::seconds(899 - 540));  // 899 s after the sweep began
    EXPECT_FALSE(gate.try_start());
    clock.advance(std::chrono::milliseconds(999));
    EXPECT_FALSE(gate.try_start());
    clock.advance(std::chrono::milliseconds(1));  // 900 whole seconds
    EXPECT_TRUE(gate.try_start());
    EXPECT_FALSE(gate.try_start());
}

TEST(UploadFilenameHeader, VisibleAsciiAndTabsOnly) {
    constexpr Command kUpload{"channel_attachment_materialize", Mode::async, &not_available};
    auto header_of = [&](std::optional<std::string> value, std::string name = "X-Upload-Filename") {
        shell::InvokeRequest req{
            .command = "channel_attachment_materialize", .payload = "\x01", .raw_payload = true};
        if (value) req.headers[name] = *value;
        Call call(kUpload, shell::AppHandle{}, std::move(req));
        try {
            return "ok:" + upload_filename_header(call);
        } catch (const std::exception& e) {
            return "err:" + error_message(e);
        }
    };
    EXPECT_EQ(header_of("report\tfinal %C3%A9.pdf"), "ok:report\tfinal %C3%A9.pdf");
    EXPECT_EQ(header_of(""), "ok:");
    EXPECT_EQ(header_of("a.txt", "x-upload-filename"), "ok:a.txt");
    EXPECT_EQ(header_of("caf\xc3\xa9.txt"), "err:missing x-upload-filename header");
    EXPECT_EQ(header_of("a\nb"), "err:missing x-upload-filename header");
    EXPECT_EQ(header_of("a\x7f"), "err:missing x-upload-filename header");
    EXPECT_EQ(header_of(std::nullopt), "err:missing x-upload-filename header");
}

TEST(FileChanged, NoticeCarriesTheSpaceAndItsRelativePath) {
    auto app = dispatch::testing::make_app(make_invoke_handler(TableView{}));
    std::vector<std::string> seen;
    app.listen([&](const std::string& label, const std::string& ev, const std::string& payload) {
        seen.push_back(label + "|" + ev + "|" + payload);
    });
    auto space = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
    emit_file_changed(app, space, "proj/uploads/a-1b2c3d.pdf");
    EXPECT_EQ(seen, std::vector<std::string>{
                        "|file-changed|{\"project_id\":\"67e55044-10b1-426f-9247-bb680e5fe0c8\","
                        "\"rel_path\":\"proj/uploads/a-1b2c3d.pdf\"}"});
}
