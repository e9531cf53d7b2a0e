-- A pandoc filter for the HTML copy: each cell of a table's body carries its column's heading
-- (data-label), so that a narrow screen can show a row as a card of labelled figures; a table
-- of state (its first heading "Step") is marked as one (class "state"); and the document's
-- title, its first heading, is taken out of the text for the template to put first, before the
-- contents (which then start at the parts); a picture alone in its paragraph is put in a place
-- of its own (class "picture"), which a narrow screen scrolls; and inline code is written with
-- each of its words whole (class "w"), so that it breaks at its spaces alone, a word longer
-- than a phone's line (class "w long") where it must.
local function words(cell)
  return pandoc.utils.stringify(cell.contents)
end

function Table(table)
  local headings = {}
  for _, row in ipairs(table.head.rows) do
    for index, cell in ipairs(row.cells) do
      headings[index] = words(cell)
    end
  end
  for _, body in ipairs(table.bodies) do
    for _, row in ipairs(body.body) do
      for index, cell in ipairs(row.cells) do
        if headings[index] and headings[index] ~= "" then
          cell.attr.attributes["data-label"] = headings[index]
        end
      end
    end
  end
  if headings[1] == "Step" then
    table.attr.classes:insert("state")
  end
  return table
end

function Pandoc(document)
  local first = document.blocks[1]
  if first and first.t == "Header" and first.level == 1 then
    document.meta.heading = pandoc.MetaInlines(first.content)
    document.meta["heading-id"] = first.identifier
    document.blocks:remove(1)
  end
  return document
end

function Para(paragraph)
  if #paragraph.content == 1 and paragraph.content[1].t == "Image" then
    return pandoc.Div({paragraph}, pandoc.Attr("", {"picture"}))
  end
end

local LONG = 28 -- characters: a word of code longer than this may not fit a phone's line, in a list

local function escaped(text)
  return (text:gsub("&", "&amp;"):gsub("<", "&lt;"):gsub(">", "&gt;"))
end

function Code(code)
  local parts = {}
  for space, word in code.text:gmatch("(%s*)(%S+)") do
    local class = utf8.len(word) > LONG and "w long" or "w"
    table.insert(parts, space .. '<span class="' .. class .. '">' .. escaped(word) .. "</span>")
  end
  return pandoc.RawInline("html", "<code>" .. table.concat(parts) .. "</code>")
end

-- The punctuation just after a piece of code stays on its line: the two are kept together.
function Inlines(inlines)
  local i = 1
  while i < #inlines do
    local code, after = inlines[i], inlines[i + 1]
    if code.t == "RawInline" and code.text:sub(1, 6) == "<code>" and after.t == "Str" then
      local marks, rest = after.text:match("^([,.;:)]+)(.*)$")
      if marks then
        inlines[i] = pandoc.RawInline("html", '<span class="w">' .. code.text .. marks .. "</span>")
        if rest == "" then
          inlines:remove(i + 1)
        else
          inlines[i + 1] = pandoc.Str(rest)
        end
      end
    end
    i = i + 1
  end
  return inlines
end
