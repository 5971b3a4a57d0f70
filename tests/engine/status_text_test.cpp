#include "engine/status_text.h"

#include <gtest/gtest.h>

#include <string>

using engine::StatusText;

namespace {

TEST(StatusText, KnownCodesAndTheRest) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {200, "URL が見つかりました。転送を開始します。"},
        {206, "The server has fulfilled the partial GET request for the resource."},
        {302, "要求されたURLはリダイレクトされました。"},
        {305, "PROXYサーバーを使用して下さい。"},
        {306, "No status code."},
        {307, "The redirected request keeps the same verb. HTTP/1.1 behavior.."},
        {404, "要求された URL が見つかりません。"},
        {415,
         "The server is refusing to service the request because the entity of the request is in "
         "a format not supported by the requested resource for the requested method."},
        {416, "No status code."},
        {503, "このサービスは、サーバーの過負荷のため使用できません。"},
        {505, "要求されたHTTPバージョンはサポートされていません。"},
        {0, "No status code."},
        {100, "No status code."},
        {599, "No status code."},
        {-1, "No status code."},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(StatusText(c.code)), c.text) << c.code;
}

}  // namespace
