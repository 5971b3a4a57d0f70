// rakuda-bench-peers ROOT: starts the test peers (nginx for HTTP and HTTPS, the FTP server,
// the fault server) on ROOT, prints their base URLs and the CA file one per line (HTTP,
// HTTPS, CA, FTP, fault server, then the log of nginx's /slow/ answers, which are limited
// to 4 MiB/s per connection), and stops them on SIGTERM or SIGINT.
#include <csignal>
#include <iostream>

#include "tests/support/peers.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: rakuda-bench-peers ROOT\n";
        return 2;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    try {
        testing_support::NginxPeer web(argv[1], "4m");
        testing_support::FtpPeer ftp(argv[1]);
        testing_support::FaultPeer fault(argv[1]);
        std::cout << web.http_url() << "\n"
                  << web.https_url() << "\n"
                  << web.ca_file() << "\n"
                  << ftp.url() << "\n"
                  << fault.url() << "\n"
                  << web.slow_log_path().string() << std::endl;
        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
