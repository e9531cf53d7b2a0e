-- A pandoc filter for the HTML copy: each cell of a table's body carries its column's heading
-- (data-label), so that a narrow screen can show a row as a card of labelled figures; and a
-- table of state (its first heading "Step") is marked as one (class "state").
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
