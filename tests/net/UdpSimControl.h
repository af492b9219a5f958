// The UDP tests' line to the scanner simulator's control channel (TCP,
// one JSON request per line, one JSON reply per line).
#pragma once

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstdlib>
#include <string>

class SimControl {
public:
    ~SimControl()
    {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        if (started_) WSACleanup();
    }

    // Connects to the endpoint in QOR_SIM_CONTROL ("tcp:HOST:PORT").
    bool Open()
    {
        const char* ep = std::getenv("QOR_SIM_CONTROL");
        if (!ep || std::string(ep).compare(0, 4, "tcp:") != 0) return false;
        std::string rest(ep + 4);
        size_t colon = rest.rfind(':');
        if (colon == std::string::npos) return false;
        WSADATA wsa;
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return false;
        started_ = true;
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(std::atoi(rest.c_str() + colon + 1)));
        inet_pton(AF_INET, rest.substr(0, colon).c_str(), &a.sin_addr);
        DWORD timeout = 10000;
        setsockopt(s_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
        return connect(s_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }

    // Sends one request and returns the reply line ("" on failure).
    std::string Call(const std::string& json)
    {
        std::string line = json + "\n";
        if (send(s_, line.data(), static_cast<int>(line.size()), 0) != static_cast<int>(line.size())) return "";
        std::string reply;
        char c;
        while (recv(s_, &c, 1, 0) == 1 && c != '\n') reply += c;
        return reply;
    }

    bool Ok(const std::string& json) { return Call(json).find("\"ok\": true") != std::string::npos; }

private:
    SOCKET s_ = INVALID_SOCKET;
    bool started_ = false;
};
