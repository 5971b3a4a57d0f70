// Resolution of link values against the page URL and the file-type filters.
#include <gtest/gtest.h>

#include <string>

#include "extract/html_down_info.h"
#include "extract/url_resolve.h"

using engine::CUrlInfoArray;
using extract::CHtmlDownInfo;

namespace {

TEST(ResolveLink, Table) {
    struct Case {
        const char* page;
        const char* value;
        // Empty means that the link resolves to nothing, as a root-relative value on a file: page
        // does. AddFoundUrl drops such a link.
        const char* url;
    } cases[] = {
        {"http://host/dir/index.html", "pic.jpg", "http://host/dir/pic.jpg"},
        {"http://host/dir/index.html", "/img/a.jpg", "http://host/img/a.jpg"},
        {"http://host/dir/index.html", "../up.jpg", "http://host/up.jpg"},
        {"http://host/dir/index.html", "./x.jpg", "http://host/dir/x.jpg"},
        {"http://host/dir/", "pic.jpg", "http://host/dir/pic.jpg"},
        {"http://host:81/dir/p.html", "/a.jpg", "http://host/a.jpg"},
        {"http://host:81/dir/p.html", "a.jpg", "http://host:81/dir/a.jpg"},
        {"https://host/d/p.html", "/a.jpg", "https://host/a.jpg"},
        {"ftp://host/d/", "/a.jpg", "ftp://host/a.jpg"},
        {"http://host/d/p.html", "HTTP://other/a.jpg", "http://host/d/HTTP://other/a.jpg"},
        {"http://host/d/p.html", "https://other/a.jpg", "https://other/a.jpg"},
        {"http://host/d/p.html", "ftp://other/a.jpg", "ftp://other/a.jpg"},
        {"http://host/d/p.html", "mailto:x", "http://host/d/mailto:x"},
        // A scheme anywhere in the value, after any other colon, makes it absolute.
        {"http://host/d/p.html", "go.cgi/http://other/a.jpg", "go.cgi/http://other/a.jpg"},
        {"http://host/d/p.html", "a:b/ftp:c.jpg", "a:b/ftp:c.jpg"},
        {"http://host/d/p.html", "http.jpg:x", "http://host/d/http.jpg:x"},
        {"http://h/a/b/c.html", "../../x.jpg", "http://h/x.jpg"},
        // Dot segments belong to the path: the host and port stay, the root is the top.
        {"http://h/p.html", "../x.jpg", "http://h/x.jpg"},
        {"http://127.0.0.1:18931/p.html", "../x.jpg", "http://127.0.0.1:18931/x.jpg"},
        {"http://127.0.0.1:18931/p.html", "a./b.jpg", "http://127.0.0.1:18931/a./b.jpg"},
        {"http://h/a/", "../../../x.jpg", "http://h/x.jpg"},
        {"http://h:81/a/p.html", "/../b/./c.jpg", "http://h/b/c.jpg"},
        {"http://h/d/p.html", "..a/.b/c..jpg", "http://h/d/..a/.b/c..jpg"},
        {"http://h/d/p.html", "sub/..", "http://h/d/"},
        {"file:///home/u/p.html", "../../../etc/a.jpg", "file:///etc/a.jpg"},
        // A network-path reference keeps its own host and takes the page's scheme.
        {"https://host/d/p.html", "//cdn/a.jpg", "https://cdn/a.jpg"},
        // A page URL without a path is its own folder.
        {"http://host", "a.jpg", "http://host/a.jpg"},
        {"file:///home/u/p.html", "a.jpg", "file:///home/u/a.jpg"},
        {"file:///home/u/p.html", "/a.jpg", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(extract::ResolveLink(c.page, c.value), c.url) << c.page << " + " << c.value;
    }
}

TEST(NormalizeDots, Table) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"http://h/a/b/../c.jpg", "http://h/a/c.jpg"},
        {"http://h/a/./c.jpg", "http://h/a/c.jpg"},
        {"http://h/a/c.jpg", "http://h/a/c.jpg"},
        {"http://h/../x.jpg", "http://h/x.jpg"},
        {"http://h/a/b/./../c", "http://h/a/c"},
        {"http://h/a/.", "http://h/a/"},
        {"http://h/a/..", "http://h/"},
        {"http://h/..", "http://h/"},
        {"http://h/a/.../b.", "http://h/a/.../b."},
        {"http://h", "http://h"},
        {"http://h/a/b?q=../x#./y", "http://h/a/b?q=../x#./y"},
        {"http://h/a/../b#../c", "http://h/b#../c"},
        {"../x", "x"},
        {"a/./b/../c", "a/c"},
    };
    for (const Case& c : cases) {
        std::string url = c.in;
        extract::NormalizeDots(url);
        EXPECT_EQ(url, c.out) << c.in;
    }
}

// Sets the page and the five extension slots but no type flag, so a test has to switch on the
// slots it wants. The same job is returned so that a caller can go straight on to a member.
CHtmlDownInfo& DefaultJob(CHtmlDownInfo& job) {
    job.page_url = "http://host/d/p.html";
    job.type_extensions = {".jpg;.jpeg", ".zip", ".htm;.html;.shtml;.pl;.cgi;.asp;.dll", ".gif",
                           ".lzh"};
    return job;
}

TEST(MatchExtList, Table) {
    struct Case {
        const char* url;
        const char* list;
        bool match;
    } cases[] = {
        {"http://h/photo.JPG", ".jpg;.jpeg", true},
        {"http://h/photo.jpg", ".JPG", false},
        {"http://h/photo.jpeg", ".jpg;.jpeg;", true},
        {"http://h/photo.jpeg", ".jpg;.jpeg", false},  // the last entry needs its ";"
        {"http://h/photo.jp", ".jpg;", false},
        {"http://h/sub/", ".html;", true},
        {"http://h/d/mailto:x", ".htm;.html;", true},
        {"http://h", ".html;", true},
        {"http://h/a.b/c", ".html;", true},
        {"http://h/a.tar.gz", ".gz;", true},
        {"http://h/my file.zip", ".zip;", true},
        {"http://h/x.aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         ".aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", false},
    };
    CHtmlDownInfo job;
    for (const Case& c : cases) {
        // The slots set by DefaultJob play no part here: photo.jpg fails against .JPG although the
        // job's first slot lists .jpg;.
        EXPECT_EQ(DefaultJob(job).MatchExtList(c.url, c.list), c.match) << c.url << " " << c.list;
    }
}

// The follow value chooses both the filter and the list that receives the link. With 0 the
// selected slots and the other list decide; with 1 page types such as .cgi, .pl and names without
// an extension pass whatever the slots say, and a.jpg is refused even with its slot on.
TEST(AddFoundUrl, FiltersBySelectedSlotsAndFollowFlag) {
    struct Case {
        // One switch for each slot of DefaultJob, in the same order: {0, 0, 1, 0, 0} selects the
        // page types.
        std::array<int, 5> flags;
        int other_flag;
        const char* other;
        int follow;
        const char* value;
        bool taken;
    } cases[] = {
        {{1, 0, 0, 0, 0}, 0, "", 0, "a.jpg", true},
        {{0, 0, 0, 0, 0}, 0, "", 0, "a.jpg", false},
        {{0, 1, 0, 0, 0}, 0, "", 0, "a.zip", true},
        {{0, 0, 1, 0, 0}, 0, "", 0, "mailto:x", true},
        {{0, 0, 0, 0, 1}, 0, "", 0, "a.lzh", true},
        {{0, 0, 0, 0, 0}, 1, ".xxx;.yyy", 0, "a.yyy", true},
        {{0, 0, 0, 0, 0}, 0, ".xxx;.yyy", 0, "a.yyy", false},
        {{0, 0, 0, 0, 0}, 0, "", 1, "search.cgi", true},
        {{0, 0, 0, 0, 0}, 0, "", 1, "list.pl", true},
        {{0, 0, 0, 0, 0}, 0, "", 1, "a.php", false},
        {{0, 0, 0, 0, 0}, 0, "", 1, "sub/", true},
        {{0, 0, 0, 0, 0}, 0, "", 1, "mailto:x", true},
        {{1, 0, 0, 0, 0}, 0, "", 1, "a.jpg", false},
        {{1, 0, 0, 0, 0}, 0, "", 1, "a.cgi", true},
    };
    for (const Case& c : cases) {
        CHtmlDownInfo job;
        DefaultJob(job);
        job.type_flags = c.flags;
        job.other_flag = c.other_flag;
        job.other_extensions = c.other;
        const int index = job.AddFoundUrl(c.follow, c.value, "alt", job.WantedExtensions());
        CUrlInfoArray& list = c.follow ? job.pages_to_follow : job.found_files;
        EXPECT_EQ(index >= 0, c.taken) << c.value << " follow " << c.follow;
        EXPECT_EQ(list.size(), c.taken ? 1u : 0u) << c.value;
        if (c.taken) {
            EXPECT_EQ(list[0].note, "alt");
            EXPECT_EQ(list[0].check, 1);
        }
    }
}

TEST(AddFoundUrl, NoDuplicateTestHere) {
    CHtmlDownInfo job;
    DefaultJob(job).type_flags = {1, 0, 0, 0, 0};
    EXPECT_EQ(job.AddFoundUrl(0, "a.jpg", "", job.WantedExtensions()), 0);
    EXPECT_EQ(job.AddFoundUrl(0, "/d/a.jpg", "", job.WantedExtensions()), 1);
}

TEST(AddFoundUrl, RootRelativeLinkOfALocalPageIsDropped) {
    CHtmlDownInfo job;
    // The page slot is on, so index.html would pass the type filter; the -1 comes from the empty
    // string that ResolveLink gives for this pair.
    DefaultJob(job).type_flags = {0, 0, 1, 0, 0};
    job.page_url = "file:///home/u/p.html";
    EXPECT_EQ(job.AddFoundUrl(0, "/index.html", "", job.WantedExtensions()), -1);
    EXPECT_TRUE(job.found_files.empty());
}

// Both refused values hold http: further on, which ResolveLink takes as absolute wherever it
// stands. They are refused because the page is remote; a local page may lead to local and remote
// files alike.
TEST(AddFoundUrl, RemotePageCannotLeadToLocalFiles) {
    struct Case {
        const char* page;
        const char* value;
        bool taken;
    } cases[] = {
        {"http://host/d/p.html", "file:///etc/http:/x.html", false},
        {"http://host/d/p.html", "FILE:///home/u/http:/a.jpg", false},
        {"file:///home/u/p.html", "sub/a.html", true},
        {"file:///home/u/p.html", "http://host/a.html", true},
    };
    for (const Case& c : cases) {
        for (int follow : {0, 1}) {
            CHtmlDownInfo job;
            // The .jpg and page slots are both on, so with follow 0 the refusals cannot come from
            // the type filter.
            DefaultJob(job).type_flags = {1, 0, 1, 0, 0};
            job.page_url = c.page;
            EXPECT_EQ(job.AddFoundUrl(follow, c.value, "", job.WantedExtensions()) >= 0, c.taken)
                << c.value;
        }
    }
}

}  // namespace
