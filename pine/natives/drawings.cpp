// The drawing built-ins: chart points, labels, lines, boxes, tables,
// linefills and polylines. Plain setters and getters are written in place;
// the rest live beside this file, one file per family.
#include <cmath>

#include "pine/natives/builtin_families.hpp"
#include "pine/natives/draw_handlers.hpp"

namespace orv::pine {

namespace {

using namespace draw;
using series::DrawnBox;
using series::DrawnLabel;
using series::DrawnLine;
using series::DrawnTableCell;

// The value argument of a setter whose argument 0 is the id. It keeps the lambdas in the table
// short enough to read as one row.
const Value& draw_arg1(const Args& a) { return draw_arg(a, 1); }
// The argument after that, for the setters that take two values, such as a y that follows an x.
const Value& draw_arg2(const Args& a) { return draw_arg(a, 2); }

// A cell's width or height: na reads as 0, which sizes the cell to its text.
double cell_extent_arg(const Value& v) {
    // na arrives here as NaN, which must not reach the cell, where 0 is the value that means no
    // fixed size.
    const double w = drawing_price_arg(v);
    // So na gives 0.0, while 12.5 is kept as 12.5.
    return std::isnan(w) ? 0.0 : w;
}

// An x setter: no x leaves the coordinate as it was.
void set_drawing_x(std::int64_t& field, const Value& v) {
    // Prices behave differently: the y setters assign whatever drawing_price_arg returns. On a
    // label at x = 50, label.set_x with na keeps 50, while label.set_y with na replaces the old
    // price.
    if (const auto x = drawing_x_arg(v)) field = *x;
}

// The text is copied out, so it counts like any text a built-in makes.
Out label_get_text(SymbolContext& c, const Args& a, Value& state) {
    // The room is taken before get_field makes the string, so a script over its text allowance
    // fails without the copy being made. An id that names no live label takes no room and falls
    // through to get_field, which settles the result.
    if (const DrawnLabel* l = c.heap.get_as<DrawnLabel>(draw_arg(a, 0)))
        if (auto room = take_text_room(c, l->text.size()); !room) return pine_fail(std::move(room.error()));
    // Looks the id up a second time so that na, a non-object and a dead label get the same answers
    // as in the other getters.
    return get_field<DrawnLabel, [](const DrawnLabel& l, const Args&) { return Value::string(l.text.str()); }>(c, a,
                                                                                                               state);
}

}  // namespace

// Each row gives the script name, the parameter names in order, the flags and the handler. The
// order of the names is a contract with the handler, which reads its arguments by position: xloc
// is the fifth name of line.new, so line_new reads index 4. Moving or inserting a name means
// changing the indexes in the handler, and for label.new and line.new also the xloc place passed
// to point_form_args.
BuiltinRows drawing_builtins() {
    // Static, so the array is built on the first call and still exists after the function returns.
    // The lambdas are template arguments of set_field, get_field and set_cell, and each one yields
    // a separate plain function whose address fits the handler column, so they cannot capture
    // anything. The text fallbacks in the label and line setters repeat those of label_new and
    // line_new, and a change to one needs the same change in the other. The colour setters differ
    // on purpose from those two: they pass 0 as the fallback, where the constructors pass a named
    // colour.
    static const BuiltinRow rows[] = {
        {"chart.point.new", "time,index,price", kNoFlags, &chart_point_new},
        {"chart.point.from_index", "index,price", kNoFlags, &chart_point_from_index},
        {"chart.point.from_time", "time,price", kNoFlags, &chart_point_from_time},
        {"chart.point.now", "price", kNoFlags, &chart_point_now},
        {"chart.point.copy", "id", kNoFlags, &chart_point_copy},
        {"label.new",
         "x,y,text,xloc,yloc,color,style,textcolor,size,textalign,tooltip,text_font_family,force_overlay,text_"
         "formatting",
         kNoFlags, &label_new},
        {"label.set_x", "id,x", kNoFlags,
         &set_field<DrawnLabel, [](DrawnLabel& l, const Args& a) { set_drawing_x(l.x, draw_arg1(a)); }>},
        {"label.set_y", "id,y", kNoFlags,
         &set_field<DrawnLabel, [](DrawnLabel& l, const Args& a) { l.y = drawing_price_arg(draw_arg1(a)); }>},
        {"label.set_xy", "id,x,y", kNoFlags,
         &set_field<DrawnLabel,
                    [](DrawnLabel& l, const Args& a) {
                        // The two coordinates are handled apart, so an x of na does not stop the
                        // y. A label at (50, 10) given na and 12 ends at (50, 12).
                        set_drawing_x(l.x, draw_arg1(a));
                        // Assigned without a test, so a y of na replaces the old price and does
                        // not keep it.
                        l.y = drawing_price_arg(draw_arg2(a));
                    }>},
        {"label.set_xloc", "id,x,xloc", kNoFlags,
         &set_field<DrawnLabel,
                    [](DrawnLabel& l, const Args& a) {
                        // The x is stored as the number given, with no conversion between bar
                        // index and time. The script has to pass an x that suits the xloc in the
                        // same call.
                        set_drawing_x(l.x, draw_arg1(a));
                        // The xloc changes even when x was na and the old number stayed. From then
                        // on label_set_point reads its points in this new xloc.
                        l.xloc = drawing_xloc_arg(draw_arg2(a));
                    }>},
        {"label.set_yloc", "id,yloc", kNoFlags,
         &set_field<DrawnLabel,
                    [](DrawnLabel& l, const Args& a) { l.yloc = text_arg(draw_arg1(a), "yloc.", "price"); }>},
        {"label.set_text", "id,text", kNoFlags, &set_text_field<DrawnLabel, &DrawnLabel::text>},
        {"label.set_color", "id,color", kNoFlags,
         &set_field<DrawnLabel, [](DrawnLabel& l, const Args& a) { l.color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"label.set_textcolor", "id,textcolor", kNoFlags,
         &set_field<DrawnLabel,
                    [](DrawnLabel& l, const Args& a) { l.textcolor = drawing_color_arg(draw_arg1(a), 0); }>},
        {"label.set_style", "id,style", kNoFlags,
         &set_field<DrawnLabel, [](DrawnLabel& l,
                                   const Args& a) { l.style = text_arg(draw_arg1(a), "label.style_", "label_down"); }>},
        {"label.set_size", "id,size", kNoFlags,
         &set_field<DrawnLabel,
                    [](DrawnLabel& l, const Args& a) { l.size = text_arg(draw_arg1(a), "size.", "normal"); }>},
        {"label.set_textalign", "id,textalign", kNoFlags,
         &set_field<DrawnLabel, [](DrawnLabel& l,
                                   const Args& a) { l.textalign = text_arg(draw_arg1(a), "text.align_", "center"); }>},
        {"label.set_tooltip", "id,tooltip", kNoFlags, &set_text_field<DrawnLabel, &DrawnLabel::tooltip>},
        {"label.set_point", "id,point", kNoFlags, &label_set_point},
        {"label.get_x", "id", kNoFlags,
         &get_field<DrawnLabel, [](const DrawnLabel& l, const Args&) { return drawing_x_value(l.x); }>},
        {"label.get_y", "id", kNoFlags,
         &get_field<DrawnLabel, [](const DrawnLabel& l, const Args&) { return Value::floating(l.y); }>},
        {"label.get_text", "id", kNoFlags, &label_get_text},
        {"label.delete", "id", kNoFlags, &drawing_delete<DrawingKind::Label>},
        {"label.copy", "id", kNoFlags, &drawing_copy<DrawingKind::Label>},
        {"label.all", "", kVariable, &drawing_all<DrawingKind::Label>},
        {"line.new", "x1,y1,x2,y2,xloc,extend,color,style,width,force_overlay", kNoFlags, &line_new},
        {"line.set_x1", "id,x", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { set_drawing_x(l.x1, draw_arg1(a)); }>},
        {"line.set_x2", "id,x", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { set_drawing_x(l.x2, draw_arg1(a)); }>},
        {"line.set_y1", "id,y", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { l.y1 = drawing_price_arg(draw_arg1(a)); }>},
        {"line.set_y2", "id,y", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { l.y2 = drawing_price_arg(draw_arg1(a)); }>},
        {"line.set_xy1", "id,x,y", kNoFlags,
         &set_field<DrawnLine,
                    [](DrawnLine& l, const Args& a) {
                        // Moves the first end only. As in label.set_xy, an x of na keeps the old
                        // x.
                        set_drawing_x(l.x1, draw_arg1(a));
                        // The price is the third argument, after the id and the x, and is stored
                        // even when the x was left alone.
                        l.y1 = drawing_price_arg(draw_arg2(a));
                    }>},
        {"line.set_xy2", "id,x,y", kNoFlags,
         &set_field<DrawnLine,
                    [](DrawnLine& l, const Args& a) {
                        // The same for the second end. The ends are not put in order, so x2 may
                        // come to lie left of x1, and line_get_price copes with that because its
                        // run then turns negative along with the offset from x1.
                        set_drawing_x(l.x2, draw_arg1(a));
                        // Changing y2 alone alters the slope that line.get_price works from, since
                        // no slope is stored on the line.
                        l.y2 = drawing_price_arg(draw_arg2(a));
                    }>},
        {"line.set_xloc", "id,x1,x2,xloc", kNoFlags,
         &set_field<DrawnLine,
                    [](DrawnLine& l, const Args& a) {
                        // Both values are read before either is stored, so that the next line can
                        // accept or refuse them as a pair.
                        const auto x1 = drawing_x_arg(draw_arg1(a)), x2 = drawing_x_arg(draw_arg2(a));
                        // Both ends share one xloc, so replacing a single x could leave one end in
                        // bar indexes and the other in times. A line from 10 to 20 given na and 30
                        // therefore stays at 10 and 20, whereas set_drawing_x would have moved the
                        // second end.
                        if (x1 && x2) l.x1 = *x1, l.x2 = *x2;
                        // Index 3 because two x values come before it, where label.set_xloc has
                        // one and reads index 2. The xloc is set whether or not the pair was
                        // accepted.
                        l.xloc = drawing_xloc_arg(draw_arg(a, 3));
                    }>},
        {"line.set_extend", "id,extend", kNoFlags,
         &set_field<DrawnLine,
                    [](DrawnLine& l, const Args& a) { l.extend = text_arg(draw_arg1(a), "extend.", "none"); }>},
        {"line.set_color", "id,color", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { l.color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"line.set_style", "id,style", kNoFlags,
         &set_field<DrawnLine,
                    [](DrawnLine& l, const Args& a) { l.style = text_arg(draw_arg1(a), "line.style_", "solid"); }>},
        {"line.set_width", "id,width", kNoFlags,
         &set_field<DrawnLine, [](DrawnLine& l, const Args& a) { l.width = drawing_width_arg(draw_arg1(a)); }>},
        {"line.set_first_point", "id,point", kNoFlags, &line_set_first_point},
        {"line.set_second_point", "id,point", kNoFlags, &line_set_second_point},
        {"line.get_x1", "id", kNoFlags,
         &get_field<DrawnLine, [](const DrawnLine& l, const Args&) { return drawing_x_value(l.x1); }>},
        {"line.get_x2", "id", kNoFlags,
         &get_field<DrawnLine, [](const DrawnLine& l, const Args&) { return drawing_x_value(l.x2); }>},
        {"line.get_y1", "id", kNoFlags,
         &get_field<DrawnLine, [](const DrawnLine& l, const Args&) { return Value::floating(l.y1); }>},
        {"line.get_y2", "id", kNoFlags,
         &get_field<DrawnLine, [](const DrawnLine& l, const Args&) { return Value::floating(l.y2); }>},
        {"line.get_price", "id,x", kNoFlags, &line_get_price},
        {"line.delete", "id", kNoFlags, &drawing_delete<DrawingKind::Line>},
        {"line.copy", "id", kNoFlags, &drawing_copy<DrawingKind::Line>},
        {"line.all", "", kVariable, &drawing_all<DrawingKind::Line>},
        {"box.new",
         "left,top,right,bottom,border_color,border_width,border_style,extend,xloc,bgcolor,text,text_size,text_color,"
         "text_halign,text_valign,text_wrap,text_font_family,force_overlay,text_formatting",
         kNoFlags, &box_new},
        {"box.set_left", "id,left", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { set_drawing_x(b.left, draw_arg1(a)); }>},
        {"box.set_right", "id,right", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { set_drawing_x(b.right, draw_arg1(a)); }>},
        {"box.set_top", "id,top", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.top = drawing_price_arg(draw_arg1(a)); }>},
        {"box.set_bottom", "id,bottom", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.bottom = drawing_price_arg(draw_arg1(a)); }>},
        {"box.set_lefttop", "id,left,top", kNoFlags,
         &set_field<DrawnBox,
                    [](DrawnBox& b, const Args& a) {
                        // Moves one corner and leaves right and bottom alone. An x of na keeps the
                        // old left edge, as in box.set_left.
                        set_drawing_x(b.left, draw_arg1(a));
                        // Nothing here compares top with bottom, so a script may set them in
                        // either order, and box.get_top returns what was set.
                        b.top = drawing_price_arg(draw_arg2(a));
                    }>},
        {"box.set_rightbottom", "id,right,bottom", kNoFlags,
         &set_field<DrawnBox,
                    [](DrawnBox& b, const Args& a) {
                        // The opposite corner, under the same rule: na keeps the old right edge.
                        set_drawing_x(b.right, draw_arg1(a));
                        // Stored even when the right edge was kept, so a box with right = 40 and
                        // bottom = 5 given na and 3 ends with right = 40 and bottom = 3.
                        b.bottom = drawing_price_arg(draw_arg2(a));
                    }>},
        {"box.set_border_color", "id,color", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.border_color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"box.set_bgcolor", "id,color", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.bgcolor = drawing_color_arg(draw_arg1(a), 0); }>},
        {"box.set_border_width", "id,width", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.border_width = drawing_width_arg(draw_arg1(a)); }>},
        {"box.set_border_style", "id,style", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b,
                                 const Args& a) { b.border_style = text_arg(draw_arg1(a), "line.style_", "solid"); }>},
        {"box.set_extend", "id,extend", kNoFlags,
         &set_field<DrawnBox,
                    [](DrawnBox& b, const Args& a) { b.extend = text_arg(draw_arg1(a), "extend.", "none"); }>},
        {"box.set_text", "id,text", kNoFlags, &set_text_field<DrawnBox, &DrawnBox::text>},
        {"box.set_text_color", "id,text_color", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b, const Args& a) { b.text_color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"box.set_text_size", "id,text_size", kNoFlags,
         &set_field<DrawnBox,
                    [](DrawnBox& b, const Args& a) { b.text_size = text_arg(draw_arg1(a), "size.", "auto"); }>},
        {"box.set_text_halign", "id,text_halign", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b,
                                 const Args& a) { b.text_halign = text_arg(draw_arg1(a), "text.align_", "center"); }>},
        {"box.set_text_valign", "id,text_valign", kNoFlags,
         &set_field<DrawnBox, [](DrawnBox& b,
                                 const Args& a) { b.text_valign = text_arg(draw_arg1(a), "text.align_", "center"); }>},
        {"box.get_left", "id", kNoFlags,
         &get_field<DrawnBox, [](const DrawnBox& b, const Args&) { return drawing_x_value(b.left); }>},
        {"box.get_right", "id", kNoFlags,
         &get_field<DrawnBox, [](const DrawnBox& b, const Args&) { return drawing_x_value(b.right); }>},
        {"box.get_top", "id", kNoFlags,
         &get_field<DrawnBox, [](const DrawnBox& b, const Args&) { return Value::floating(b.top); }>},
        {"box.get_bottom", "id", kNoFlags,
         &get_field<DrawnBox, [](const DrawnBox& b, const Args&) { return Value::floating(b.bottom); }>},
        {"box.delete", "id", kNoFlags, &drawing_delete<DrawingKind::Box>},
        {"box.copy", "id", kNoFlags, &drawing_copy<DrawingKind::Box>},
        {"box.all", "", kVariable, &drawing_all<DrawingKind::Box>},
        {"table.new", "position,columns,rows,bgcolor,frame_color,frame_width,border_color,border_width,force_overlay",
         kNoFlags, &table_new},
        {"table.cell",
         "table_id,column,row,text,width,height,text_color,text_halign,text_valign,text_size,bgcolor,tooltip,text_font_"
         "family,text_formatting",
         kNoFlags, &table_cell},
        {"table.cell_set_text", "table_id,column,row,value", kNoFlags, &set_cell_text<&DrawnTableCell::text>},
        {"table.cell_set_text_color", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.text_color = drawing_color_arg(v, 0); }>},
        {"table.cell_set_bgcolor", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.bgcolor = drawing_color_arg(v, 0); }>},
        {"table.cell_set_text_size", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.text_size = text_arg(v, "size.", "normal"); }>},
        {"table.cell_set_text_halign", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.text_halign = text_arg(v, "text.align_", "center"); }>},
        {"table.cell_set_text_valign", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.text_valign = text_arg(v, "text.align_", "center"); }>},
        {"table.cell_set_width", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.width = cell_extent_arg(v); }>},
        {"table.cell_set_height", "table_id,column,row,value", kNoFlags,
         &set_cell<[](DrawnTableCell& c, const Value& v) { c.height = cell_extent_arg(v); }>},
        {"table.cell_set_tooltip", "table_id,column,row,value", kNoFlags, &set_cell_text<&DrawnTableCell::tooltip>},
        {"table.clear", "table_id,start_column,start_row,end_column,end_row", kNoFlags, &table_clear},
        {"table.merge_cells", "table_id,start_column,start_row,end_column,end_row", kNoFlags, &table_merge_cells},
        {"table.set_bgcolor", "table_id,bgcolor", kNoFlags,
         &set_field<PineTable,
                    [](PineTable& t, const Args& a) { t.table.bgcolor = drawing_color_arg(draw_arg1(a), 0); }>},
        {"table.set_frame_color", "table_id,frame_color", kNoFlags,
         &set_field<PineTable,
                    [](PineTable& t, const Args& a) { t.table.frame_color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"table.set_border_color", "table_id,border_color", kNoFlags,
         &set_field<PineTable,
                    [](PineTable& t, const Args& a) { t.table.border_color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"table.set_position", "table_id,position", kNoFlags,
         &set_field<PineTable,
                    [](PineTable& t, const Args& a) {
                        // The drawn table sits inside PineTable, so the setters for the table as a
                        // whole go through `t.table`. The fallback is written without the
                        // `position.` prefix, as in the other text_arg calls, and a new fallback
                        // should keep to that form.
                        t.table.position = text_arg(draw_arg1(a), "position.", "top_right");
                    }>},
        {"table.delete", "table_id", kNoFlags, &drawing_delete<DrawingKind::Table>},
        {"table.all", "", kVariable, &drawing_all<DrawingKind::Table>},
        {"linefill.new", "line1,line2,color", kNoFlags, &linefill_new},
        {"linefill.set_color", "id,color", kNoFlags,
         &set_field<PineLinefill,
                    [](PineLinefill& f, const Args& a) { f.color = drawing_color_arg(draw_arg1(a), 0); }>},
        {"linefill.get_line1", "id", kNoFlags, &linefill_get_line1},
        {"linefill.get_line2", "id", kNoFlags, &linefill_get_line2},
        {"linefill.delete", "id", kNoFlags, &drawing_delete<DrawingKind::Linefill>},
        {"linefill.all", "", kVariable, &drawing_all<DrawingKind::Linefill>},
        {"polyline.new", "points,curved,closed,xloc,line_color,fill_color,line_style,line_width,force_overlay",
         kNoFlags, &polyline_new},
        {"polyline.delete", "id", kNoFlags, &drawing_delete<DrawingKind::Polyline>},
        {"polyline.all", "", kVariable, &drawing_all<DrawingKind::Polyline>},
    };
    // Only the static storage of the array makes it sound to hand it out here. As a plain local it
    // would be gone once the function returned, and a result that refers to the rows would dangle.
    return rows;
}

}  // namespace orv::pine
