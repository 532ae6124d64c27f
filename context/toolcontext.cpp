#include "context/toolcontext.h"

namespace quorix::context {

ToolContext& TOOLCONTEXT() {
    static ToolContext context;
    return context;
}

std::string base_name(const std::string& name) {
    size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool open_compile_files(ToolContext& ctx) {
    std::string base = base_name(ctx.SOURCEFILENAME);
    ctx.OBJECTFILENAME = base + ".obp";
    ctx.LISTFILENAME = base + ".lst";
    ctx.ERRORFILENAME = base + ".err";
    // A source named like one of its outputs would be emptied before it is read.
    for (const std::string* out : {&ctx.OBJECTFILENAME, &ctx.LISTFILENAME, &ctx.ERRORFILENAME})
        if (*out == ctx.SOURCEFILENAME || same_file(*out, ctx.SOURCEFILENAME)) return false;
    ctx.SOURCEFILE.assign(ctx.SOURCEFILENAME);
    ctx.SOURCEFILE.reset();
    ctx.OBJECTFILE.assign(ctx.OBJECTFILENAME);
    ctx.OBJECTFILE.rewrite_beside();
    ctx.LISTFILE.assign(ctx.LISTFILENAME);
    ctx.LISTFILE.rewrite_beside();
    ctx.ERRORFILE.assign(ctx.ERRORFILENAME);
    ctx.ERRORFILE.rewrite_beside();
    return true;
}

void close_compile_files(ToolContext& ctx) {
    close_step(ctx.SOURCEFILE, ctx.OBJECTFILE, ctx.LISTFILE, ctx.ERRORFILE);
}

}  // namespace quorix::context
