/*
 * Maps an HTTP status code to a fixed sentence, partly Japanese and partly English, by binary
 * search in a table built at compile time. The result points to a string literal, so callers
 * neither free it nor need to copy it to keep it. A code the table lacks gets a general text
 * instead of null, which lets ReportStatusError pass the result straight to a %s.
 */
#include "engine/status_text.h"

#include <algorithm>
#include <iterator>

namespace engine {

namespace {

// One row of the table. The code is the search key, so rows must stay unique and ascending; a new
// row goes at its numeric place, for example 308 between 307 and 400. A row out of order could
// make the search miss codes that are present.
struct StatusEntry {
    int code;
    const char* text;
};

// Sorted by code.
constexpr StatusEntry kStatusTexts[] = {
    {200, "URL が見つかりました。転送を開始します。"},
    {201, "The request has been fulfilled and resulted in the creation of a new resource."},
    {202,
     "The request has been accepted for processing , but the processing has not been completed."},
    {203,
     "The returned meta information in the entity-header is not the definitive set available from "
     "the origin server."},
    {204, "The server has fulfilled the request, but there is no new information to send back."},
    {205,
     "The request has been completed, and the client program should reset the document view that "
     "caused the request to be sent to allow the user to easily initiate another input action."},
    {206, "The server has fulfilled the partial GET request for the resource."},
    {300, "要求に対して返答が複数あります。"},
    {301,
     "The requested resource has been assigned to a new permanent URI, and any future references "
     "to this resource should be done using one of the returned URIs."},
    {302, "要求されたURLはリダイレクトされました。"},
    {303,
     "The response to the request can be found under a different URI and should be retrieved using "
     "a GET method on that resource."},
    {304, "The requested resource has not been modified."},
    {305, "PROXYサーバーを使用して下さい。"},
    {307, "The redirected request keeps the same verb. HTTP/1.1 behavior.."},
    {400, "要求の内容が不明です。"},
    {401, "要求に対してユーザー認証が必要です。"},
    {402, "Not currently implemented in the HTTP protocol."},
    {403, "The server understood the request, but is refusing to fulfill it."},
    {404, "要求された URL が見つかりません。"},
    {405, "要求された方法は、サーバーでサポートされていません。"},
    {406, "No responses acceptable to the client were found."},
    {407, "PROXYサーバーに対してユーザー認証が必要です。"},
    {408, "要求に対してサーバーがタイムアウトしました。"},
    {409,
     "The request could not be completed due to a conflict with the current state of the resource. "
     "The user should resubmit with more information."},
    {410,
     "The requested resource is no longer available at the server, and no forwarding address is "
     "known."},
    {411, "The server refuses to accept the request without a defined content length."},
    {412,
     "The precondition given in one or more of the request header fields evaluted to false when it "
     "was tested on the server."},
    {413,
     "The server is refusing to process a request because the request entity is larger than the "
     "server is willing or able to process."},
    {414, "要求された URL が長すぎます。"},
    {415,
     "The server is refusing to service the request because the entity of the request is in a "
     "format not supported by the requested resource for the requested method."},
    {500, "特定できないサーバー エラーが発生しました。"},
    {501, "要求はサーバーが処理できない機能です。"},
    {502,
     "The server, while acting as a gateway or proxy, received an invalid response from the "
     "upstream server it accessed in attempting to fulfill the request."},
    {503, "このサービスは、サーバーの過負荷のため使用できません。"},
    {504, "要求はゲートウェイでタイムアウトしました。"},
    {505, "要求されたHTTPバージョンはサポートされていません。"},
};

}  // namespace

const char* StatusText(int status_code) {
    const auto* end = std::end(kStatusTexts);
    // Finds the first row whose code is not below status_code: 404 lands on its own row, 306 on
    // the row for 307, and 600 runs past the last row, 505, to end.
    const auto* it = std::lower_bound(std::begin(kStatusTexts), end, status_code,
                                      [](const StatusEntry& e, int code) { return e.code < code; });
    // The end test comes first because end must not be dereferenced. The code is then compared,
    // since a gap in the table yields a neighbour: 429 stops at the row for 500 and must not take
    // its text.
    if (it != end && it->code == status_code) return it->text;
    return "No status code.";
}

}  // namespace engine
