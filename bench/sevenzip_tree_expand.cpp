// Expanding the top level of a 100,000-entry 7z archive with 500 folders in
// the archive browser's tree (one open and one walk through the 7z reader),
// next to `7z l` on the same archive. Needs a display: run under xvfb-run
// when there is none.
#include "TreeExpandBench.h"

int main(int argc, char** argv)
{
    // 500 folders of 200 small files each, written by python3, packed by 7z.
    auto make = [](const std::string& folder) {
        return "cd " + folder + " && mkdir src && cd src && python3 -c \"import os\n"
                                "for d in range(500):\n"
                                "    os.mkdir('folder%03d' % d)\n"
                                "    for f in range(200):\n"
                                "        open('folder%03d/file%03d.txt' % (d, f), 'w').write(str(f))\n\" && "
                                "7z a -bd -mx=1 ../big.7z . > /dev/null && cd .. && rm -rf src";
    };
    return bench::RunTreeExpandBench(argc, argv, "7z tree expand", "big.7z", make, "7z l", L"7Z");
}
