#include <iostream>
#include <string>
#include <vector>

#include "command.h"
#include "conversion/file_system.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    tarvel::RemoveTemporaryFilesOnSignals();
    return tarvel::RunCommand(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                              std::cerr);
}
