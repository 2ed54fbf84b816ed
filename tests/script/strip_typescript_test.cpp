// TypeScript types erased in place: the JavaScript left is the expected one,
// and every character keeps its line and column.
#include <gtest/gtest.h>

#include "script/js/strip_typescript.hpp"

namespace orv::script::js {
namespace {

// Drops blanks, line breaks and tabs, also those inside string literals, so that the gaps left by
// erased types don't matter in the comparison. Only the result goes through it: the expected text
// in the table must already be written without white space.
std::string compact(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\n' && c != '\t') out += c;
    return out;
}

struct StripCase {
    const char* ts;
    const char* js;  // without white space
};

// Besides the erasures, the table holds plain JavaScript that looks like types and must come
// through untouched: the colons of a conditional, an object key, a label, a `case` and a regular
// expression, and `a < b && b > (d)`, which is two comparisons and not type arguments. When adding
// a syntax form, add its look-alike too.
const StripCase kCases[] = {
    {"let x: number = 5", "letx=5"},
    {"function f(a: number, b?: string): void {}", "functionf(a,b){}"},
    {"const o = { a: 1, b: c ? d : e }", "consto={a:1,b:c?d:e}"},
    {"interface I {\n  a: number\n}\nlet y = 1", "lety=1"},
    {"type T = string | number;\nlet z = 2", "letz=2"},
    {"type G<K> = { [k: string]: K }\nlet z = 2", "letz=2"},
    {"let v = x as number", "letv=x"},
    {"let v = (x as unknown) as string[]", "letv=(x)"},
    {"let v = {a: 1} satisfies Rec", "letv={a:1}"},
    {"let n = a!.b + c!", "letn=a.b+c"},
    {"if (!a && b != c) {}", "if(!a&&b!=c){}"},
    {"class A<T> extends B implements C, D {\n  private x: number = 1\n  readonly y?: string\n  z!: number\n  m<U>(y: "
     "U): U { return y }\n}",
     "classAextendsB{x=1yzm(y){returny}}"},
    {"const f = (a: number, b: string = 'x'): number => a * 2", "constf=(a,b='x')=>a*2"},
    {"const z = c ? f() : g()", "constz=c?f():g()"},
    {"switch (x) { case 1: break; default: y() }", "switch(x){case1:break;default:y()}"},
    {"const s = `${a ? b : c}:${d}`", "consts=`${a?b:c}:${d}`"},
    {"let a: Array<Map<string, number>> = []", "leta=[]"},
    {"function g(): { a: number } { return { a: 1 } }", "functiong(){return{a:1}}"},
    {"function h(x: number): x is 5 { return true }", "functionh(x){returntrue}"},
    {"const id = <T,>(x: T): T => x", "constid=(x)=>x"},
    {"declare const foo: number;\nlet q = 1", "letq=1"},
    {"let p = a?.b ?? c", "letp=a?.b??c"},
    {"let r = /a:b/.test(s) ? 1 : 2", "letr=/a:b/.test(s)?1:2"},
    {"let fn: (a: number) => string = (a) => 'x'", "letfn=(a)=>'x'"},
    {"let u: 'a' | 'b' | undefined", "letu"},
    {"let t: [number, string?] = [1]", "lett=[1]"},
    {"label: for (;;) { break label }", "label:for(;;){breaklabel}"},
    {"const obj = { m(a: number): number { return a } }", "constobj={m(a){returna}}"},
    {"function k(this: void) {}", "functionk(){}"},
    {"function k2(this: Window, a: number) {}", "functionk2(a){}"},
    {"abstract class Q { }", "classQ{}"},
    {"const m = new Map<string, number[]>()", "constm=newMap()"},
    {"const v = pick<{a: number}, 'a'>(o, 'a')", "constv=pick(o,'a')"},
    {"for (let i = 0; i < n; i++) { if (a > b) f(i) }", "for(leti=0;i<n;i++){if(a>b)f(i)}"},
    {"const c = a < b && b > (d)", "constc=a<b&&b>(d)"},
};

TEST(StripTypeScript, ErasesTypesInPlace) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ts);
        auto r = strip_typescript(c.ts, "t.ts");
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(compact(*r), c.js) << *r;
        // compact() hides the layout, so it is checked here. "let x: number = 5" is 17 characters
        // long and must still be 17 after the type is gone. Equal length also keeps the loop
        // below, which indexes the source by the result's size, within both texts.
        ASSERT_EQ(r->size(), std::string_view(c.ts).size());
        for (std::size_t i = 0; i < r->size(); ++i) {
            // A line break inside an erased part, such as the body of an interface, has to
            // survive, or the lines after it would move up.
            if (c.ts[i] == '\n') {
                EXPECT_EQ((*r)[i], '\n');
            }
        }
    }
}

// Enums, parameter properties and namespaces with content stand for code that runs, so blanking
// them out would change what the script does; they are refused instead. For the unclosed comment
// the expected line is 2, where it opens, and not the end of the text. Only a fragment of each
// message is matched, so the wording around it may change.
TEST(StripTypeScript, RefusesWhatCannotBeErased) {
    struct Case {
        const char* ts;
        std::size_t line;
        const char* words;
    };
    const Case cases[] = {
        {"let a = 1\nenum E { A, B }\n", 2, "enums"},
        {"class P {\n  constructor(private x: number) {}\n}\n", 2, "parameter properties"},
        {"let s = 'abc\n", 1, "Unterminated string"},
        {"let a = 1\n/* never closed\n", 2, "Unterminated comment"},
        {"namespace N { }\n", 1, "namespaces"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ts);
        auto r = strip_typescript(c.ts, "t.ts");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().line, c.line);
        EXPECT_NE(r.error().message.find(c.words), std::string::npos) << r.error().message;
    }
}

}  // namespace
}  // namespace orv::script::js
