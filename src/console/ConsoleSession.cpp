#include "console/ConsoleSession.h"

#include <iostream>

#include "platform/Console.h"

ConsoleSession::ConsoleSession(EndOfRun end)
{
    PrepareConsole();
    waitAtEnd_ = end == EndOfRun::Pause && HasConsoleOfItsOwn();
}

ConsoleSession::~ConsoleSession()
{
    if (!waitAtEnd_) return;
    std::cout << "按回车键退出。" << std::endl;
    WaitForEnter();
}
